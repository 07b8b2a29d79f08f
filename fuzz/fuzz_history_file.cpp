// Download history reader: any file loads without harm; what was loaded saves
// and loads back to the same entries.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "queue/Downlist.h"
#include "queue/DownloadHistory.h"

using namespace vexlo;
namespace fs = std::filesystem;

// Each run clears the scratch directory first; the first load's result is unchecked, so only what
// it accepted is held to the round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::clearScratch();
    const fs::path dir = fuzz::scratchDir();
    fuzz::writeFile(dir / "dhistory.vex", fuzz::asText(data, size));

    TDownlist history;
    loadDownloadHistory(history, dir / "dhistory.vex");
    FUZZ_CHECK(saveDownloadHistory(history, dir / "first.vex"), "saving a loaded history failed");
    TDownlist again;
    loadDownloadHistory(again, dir / "first.vex");
    FUZZ_CHECK(again.count() == history.count(), "entry count changed");
    // The callback returns true to keep walking; stamps are compared as raw bytes, so they must
    // come back bit for bit.
    history.walk([&](const TDownlist::Node& n) {
        FUZZ_CHECK(again.contains(n.key), "key lost: " + std::to_string(n.key));
        const TDateTime a = again.stamp(n.key), b = n.payload;
        FUZZ_CHECK(std::memcmp(&a, &b, sizeof a) == 0, "stamp changed for key " + std::to_string(n.key));
        return true;
    });
    FUZZ_CHECK(saveDownloadHistory(again, dir / "second.vex"), "saving the reloaded history failed");
    // Compared with the first save rather than with the input, since loading may normalise the
    // input once.
    FUZZ_CHECK(fuzz::readFile(dir / "first.vex") == fuzz::readFile(dir / "second.vex"), "save, load, save is not stable");
    fuzz::drainLog();
    return 0;
}
