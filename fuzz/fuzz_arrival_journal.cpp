// "part.journal": the segments of a file decoded on arrival. Whatever loads
// holds placements inside the file and saves and loads back the same.
#include <cstdint>

#include "FuzzSupport.h"
#include "postproc/ArrivalJournal.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& dir = fuzz::scratchDir();
    fuzz::writeFile(dir / kJournalFileName, fuzz::asText(data, size));
    ArrivalJournal j;
    if (loadArrivalJournal(dir, j)) {
        FUZZ_CHECK(saveArrivalJournal(dir, j), "save");
        ArrivalJournal again;
        FUZZ_CHECK(loadArrivalJournal(dir, again), "reload");
        FUZZ_CHECK(again.size == j.size && again.segments.size() == j.segments.size(), "round trip");
    }
    fuzz::drainLog();
    return 0;
}
