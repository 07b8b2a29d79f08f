// NL SS: the inflated search and message-id replies and the part sizes.
#include <cstdint>
#include <numeric>
#include <string>

#include "FuzzSupport.h"
#include "search/nlss/NlssReply.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    // The same bytes are parsed both as a search reply and as an ids reply, so each parser meets
    // text shaped for the other.
    const NlssSearchReply search = parseNlssSearchReply(text);
    for (const NlssRow& r : search.rows) {
        FUZZ_CHECK(r.totalParts >= 1 && r.totalParts <= kNlssMaxParts, std::to_string(r.totalParts));
        FUZZ_CHECK(r.partsFound >= 0 && r.partsFound <= r.totalParts, std::to_string(r.partsFound));
    }
    const NlssIdsReply ids = parseNlssIdsReply(text);
    for (const NlssIdsResult& r : ids.results) {
        // Empty results and those above 10000 ids are skipped; the total is the input size times
        // 1000, e.g. 12 bytes give 12000, and only one size per id is checked.
        if (r.ids.empty() || r.ids.size() > 10000) continue;
        const int found = static_cast<int>(r.ids.size());
        const std::int64_t total = static_cast<std::int64_t>(size) * 1000;
        const std::vector<std::uint32_t> sizes = nlssPartSizes(total, found, r.ids);
        FUZZ_CHECK(sizes.size() == r.ids.size(), "one size per record");
    }
    nlssSubject(text.substr(0, 512));
    fuzz::drainLog();
    return 0;
}
