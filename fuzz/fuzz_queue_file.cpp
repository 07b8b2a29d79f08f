// Queue file reader (every version). A file that loads must save, and the saved
// file must load again into a queue that saves to the same bytes. A file that
// does not load leaves an empty queue and is kept aside, never deleted.
#include <string>

#include "FuzzSupport.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"

using namespace vexlo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::clearScratch();
    const fs::path dir = fuzz::scratchDir();
    const std::string_view input = fuzz::asText(data, size);
    fuzz::writeFile(dir / "queue.vex", input);

    Queue q;
    const QueueFileLoad load = downloadtreeLoad(q, dir / "queue.vex");
    if (!load.ok) {
        FUZZ_CHECK(q.collectionCount() == 0 && q.QueueRemainingBytes == 0, "a failed load left entries behind");
        FUZZ_CHECK(!load.keptAs.empty() && fuzz::readFile(load.keptAs) == input, "the damaged file was not kept");
        fuzz::drainLog();
        return 0;
    }
    FUZZ_CHECK(downloadtreeSave(q, dir, "first.vex"), "saving a loaded queue failed");
    Queue again;
    const QueueFileLoad reload = downloadtreeLoad(again, dir / "first.vex");
    FUZZ_CHECK(reload.ok && reload.version == kQueueFileVersion, "a saved queue does not load");
    FUZZ_CHECK(again.collectionCount() == q.collectionCount(), "collection count changed");
    FUZZ_CHECK(again.QueueRemainingBytes == q.QueueRemainingBytes, "remaining bytes changed");
    FUZZ_CHECK(reload.decoding.size() == load.decoding.size(), "decoding list changed");
    FUZZ_CHECK(downloadtreeSave(again, dir, "second.vex"), "saving the reloaded queue failed");
    FUZZ_CHECK(fuzz::readFile(dir / "first.vex") == fuzz::readFile(dir / "second.vex"), "save, load, save is not stable");
    fuzz::drainLog();
    return 0;
}
