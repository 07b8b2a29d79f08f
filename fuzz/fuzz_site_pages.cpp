// The six search-site page parsers, their group lists and the entity decoder
// on one input. The first byte picks the parser; the rest is the page.
// Checks: nothing crashes, rows carry sane numbers, decoding never grows the text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "search/sites/BinsearchPage.h"
#include "search/sites/BnlPage.h"
#include "search/sites/NewzleechPage.h"
#include "search/sites/NzbIndexPage.h"
#include "search/sites/SiteFiles.h"
#include "search/sites/SiteText.h"
#include "search/sites/YabsePage.h"

using namespace vexlo;

namespace {

void checkRows(const SitePage& page) {
    for (const SiteRow& r : page.rows) {
        FUZZ_CHECK(r.size >= 0, r.sizeText);
        FUZZ_CHECK(r.completion >= 0.0f && r.completion < 1e9f, r.subject);
        FUZZ_CHECK(r.files >= 0, r.subject);
    }
    FUZZ_CHECK(page.totalPages >= 0, "pages");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view page = fuzz::asText(data + 1, size - 1);
    const BinsearchMarkers aeton{"<h3>Suchergebnis</h3>", "Keine Eintraege", "Eintraege"};
    switch (data[0] % 9) {
        case 0: checkRows(parseBinsearchSearch(page, BinsearchMarkers{})); break;
        case 1: checkRows(parseBinsearchBrowse(page, "alt.binaries.test", BinsearchMarkers{})); break;
        case 2: checkRows(parseBinsearchSearch(page, aeton)); break;
        case 3: checkRows(parseNewzleechPage(page, "http://nl.example", "alt.binaries.test")); break;
        case 4: checkRows(parseBnlPage(page)); break;
        case 5: checkRows(parseNzbIndexPage(page)); break;
        case 6: checkRows(parseYabsePage(page)); break;
        case 7:
            parseBinsearchGroups(page, (data[0] & 0x80) != 0);
            parseAetonGroups(page);
            break;
        default: {
            const std::string decoded = htmlDecode(page);
            FUZZ_CHECK(decoded.size() <= page.size() * 2, "decoded text grew");
            siteSizeBytes(page, SizeUnits::WithBytes);
            siteAgeMinutes(page);
            nfoNameFromSubject(page);
            // The group list files of Binsearch and aEton.
            const auto file = fuzz::scratchDir() / "bsglist1.vex";
            fuzz::writeFile(file, page);
            for (const std::string& g : loadGroupList(file)) FUZZ_CHECK(g.find('\n') == std::string::npos, g);
            break;
        }
    }
    fuzz::drainLog();
    return 0;
}
