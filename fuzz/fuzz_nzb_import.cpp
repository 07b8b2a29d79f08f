// NZB import: encoding conversion, the XML scan and the collection build on
// the main thread. After each import (the document twice, so duplicates and
// merging are met) the queue's byte accounting and indexes must agree.
#include <string>
#include <unordered_set>

#include "FuzzSupport.h"
#include "base/XmlEncoding.h"
#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"

using namespace vexlo;

namespace {

std::string where(const QueueEntry& e) { return "entry '" + e.Name + "'"; }

// Recomputes the accounting from the tree and compares it with the stored totals, also checking
// parent links, the key index, and that each nonempty Id is unique and found by findFileById.
void checkQueue(const Queue& q) {
    std::int64_t expect = 0;
    std::unordered_set<std::string> ids;
    for (const auto& c : q.collections()) {
        std::int64_t remaining = 0;
        for (const auto& f : c->Children) {
            FUZZ_CHECK(f->Parent == c.get(), where(*f));
            FUZZ_CHECK(f->SegmentsPresent >= 0 && static_cast<std::uint32_t>(f->SegmentsPresent) <= f->segmentCount(),
                       where(*f));
            FUZZ_CHECK(f->FileBytes > 0, where(*f));
            FUZZ_CHECK(q.Queuelist.first(f->Key) != nullptr, where(*f) + " missing from the key index");
            if (!f->Id.empty()) {
                FUZZ_CHECK(ids.insert(f->Id).second, where(*f) + " shares its Id");
                FUZZ_CHECK(q.findFileById(f->Id) == f.get(), where(*f) + " not found by Id");
            }
            // Segments not SegMissing are counted and must agree with SegmentsPresent; each needs
            // a message-id.
            std::uint32_t present = 0;
            for (std::uint32_t g = 0; g < f->segmentCount(); ++g) {
                if (f->SegmentStates[g] == SegMissing) continue;
                ++present;
                const std::string id(f->MessageIds[g]);
                FUZZ_CHECK(!id.empty(), where(*f) + " has a waiting segment without a message-id");
                // Blanks are kept; a line break or NUL could end a command early.
                FUZZ_CHECK(id.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                           where(*f) + " message-id with CR, LF or NUL");
            }
            FUZZ_CHECK(present == static_cast<std::uint32_t>(f->SegmentsPresent), where(*f) + " present count");
            // Paused files count nowhere; others add FileBytes to their collection and, unless it
            // is paused, FileBytes minus DoneBytes to the queue: 100 bytes with 30 done add 100
            // and 70.
            if (f->Status != FilePaused) {
                remaining += f->FileBytes;
                if (c->Status != CollectionPaused) expect += f->FileBytes - f->DoneBytes;
            }
        }
        FUZZ_CHECK(c->RemainingBytes == remaining,
                   where(*c) + " remaining " + std::to_string(c->RemainingBytes) + " vs " + std::to_string(remaining));
    }
    FUZZ_CHECK(q.QueueRemainingBytes == expect,
               "queue remaining " + std::to_string(q.QueueRemainingBytes) + " vs " + std::to_string(expect));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Bits 0 to 3 set the options, bits 4 and 5 pick the mode string, and 0x40 marks the first
    // file as downloaded before.
    const std::uint8_t flags = data[0];
    std::string doc(fuzz::asText(data + 1, size - 1));
    // Converted once in place, so both rounds parse the same converted text.
    xmlToUtf8(doc);

    TOptions opt;
    opt.MergeNZB = flags & 1;
    opt.SortNZBWhileImporting = flags & 2;
    opt.DownloadHistoryDays = (flags & 4) ? 30 : 0;
    opt.ImportAlreadyDownloadedAsPaused = flags & 8;
    static const char* kModes[] = {"", "p", "f", "fp"};
    const char* mode = kModes[(flags >> 4) & 3];

    Queue q;
    // The same document is imported twice into one queue, so the second round meets every file
    // already queued; input not taken as NZB ends the loop.
    for (int round = 0; round < 2; ++round) {
        ParsedNzb nzb = NzbReader::parse(doc);
        if (!nzb.isNzb) break;
        if (round == 0 && (flags & 0x40) && !nzb.files.empty() && nzb.files[0].entry)
            q.Downlist.addOrRefresh(nzb.files[0].entry->Key, 1.0);  // the first file was downloaded before
        ImportRequest r{"Post", "/x/post.nzb", mode, "", "/dl/Post", "/ex/Post"};
        NzbCollectionBuilder(q, opt).build(r, nzb);
        // Checked after each round, so the first import's totals are held before the second builds
        // on them.
        checkQueue(q);
    }
    fuzz::drainLog();
    return 0;
}
