// NL SS results fetched into the queue in many orders: result lines repeated in
// one reply and across replies, the same post under two result ids, shuffled and
// spread over one to three fetches in every mode. Each fetch keeps a key once,
// merges into the collection of the same name and open mark, and the queue's
// totals, links and order match a model written out independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "search/nlss/NlssImport.h"
#include "search/nlss/NlssReply.h"
#include "search/nlss/NlssResults.h"
#include "support/QueueConsistency.h"

namespace vexlo {
namespace {

struct Result {
    const char* id;
    const char* subject;
    std::int64_t size;
    int found, total;
    std::vector<std::string> ids;  // one per part, empty: missing
};

// Result 4 is result 1's post found again under another id (same subject and total: same key).
const std::vector<Result> kResults = {
    {"1", "Film.part1.rar (1/3)", 3000, 3, 3, {"a1@x", "a2@x", "a3@x"}},
    {"2", "Film.part2.rar (1/2)", 2000, 2, 2, {"b1@x", "b2@x"}},
    {"3", "Film.mkv (1/3)", 900, 1, 3, {"c1@x", "", ""}},
    {"4", "Film.part1.rar (1/3)", 3000, 3, 3, {"d1@x", "d2@x", "d3@x"}},
    {"5", "Extra.bin", 100, 1, 1, {"e1@x"}},
};

std::string resultLine(const Result& r) {
    return std::string("res=") + r.id + "\t" + r.subject + "\t" + std::to_string(r.size) + "\t" +
           std::to_string(r.found) + "\t" + std::to_string(r.total) + "\t1700000000\talt.binaries.test\tposter@x\tk" +
           r.id + "\r";
}

std::string idsBlock(const Result& r) {
    std::string b = std::string("res2=") + r.id + "\t";
    for (const auto& id : r.ids) {
        std::string rec = id;
        rec.resize(kNlssIdRecord, '\0');
        b += rec;
    }
    return b + "\r";
}

// What the queue must hold, written out from the rules: one fetch keeps the first
// result of each key; MergeNZB (always for "Open") appends the fetch to the first
// collection of the same name (any case) and the same open mark; "Open" goes first;
// "Add to queue (paused)" makes a paused collection; the target keeps its state.
struct Model {
    struct File {
        std::string name;
        std::vector<std::string> ids;
        std::int64_t bytes;
        bool operator==(const File&) const = default;
    };
    struct Collection {
        std::string name;
        bool open, paused;
        std::vector<File> files;
        bool operator==(const Collection&) const = default;
    };
    std::vector<Collection> collections;

    // Returns the index of the collection the fetch went to.
    std::size_t fetch(const std::vector<const Result*>& rows, NlssQueueRequest::Mode mode, const std::string& name, bool merge) {
        std::vector<File> files;
        std::vector<std::uint32_t> keys;
        for (const Result* r : rows) {
            const std::uint32_t key = fileKey(r->subject, static_cast<std::uint32_t>(r->total));
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(key);
            const auto sizes = nlssPartSizes(r->size, r->found, r->ids);
            std::int64_t bytes = 0;
            for (auto s : sizes) bytes += s;
            files.push_back({r->subject, r->ids, bytes});
        }
        const bool open = mode == NlssQueueRequest::Open;
        if (merge || open)
            for (std::size_t i = 0; i < collections.size(); ++i)
                if (equalsNoCase(collections[i].name, name) && collections[i].open == open) {
                    auto& to = collections[i].files;
                    to.insert(to.end(), files.begin(), files.end());
                    return i;
                }
        Collection c{name, open, mode == NlssQueueRequest::Paused, std::move(files)};
        if (open) {
            collections.insert(collections.begin(), std::move(c));
            return 0;
        }
        collections.push_back(std::move(c));
        return collections.size() - 1;
    }
    std::int64_t remaining() const {
        std::int64_t sum = 0;
        for (const auto& c : collections)
            if (!c.paused)
                for (const auto& f : c.files) sum += f.bytes;
        return sum;
    }
};

std::vector<Model::Collection> queueView(const Queue& q) {
    std::vector<Model::Collection> out;
    for (const auto& c : q.collections()) {
        Model::Collection v{c->Name, false, c->Status == CollectionPaused, {}};
        for (const auto& f : c->Children) {
            v.open = v.open || f->OpenWhenDone;
            Model::File file{f->Name, {}, f->FileBytes};
            for (std::uint32_t g = 0; g < f->segmentCount(); ++g)
                file.ids.push_back(f->SegmentStates[g] == SegMissing ? std::string() : std::string(f->MessageIds[g]));
            v.files.push_back(std::move(file));
        }
        out.push_back(std::move(v));
    }
    return out;
}

std::string describe(const std::vector<Model::Collection>& cs) {
    std::string s;
    for (const auto& c : cs) {
        s += "\n  " + c.name + (c.open ? " open" : "") + (c.paused ? " paused" : "") + ":";
        for (const auto& f : c.files) s += " " + f.name + "=" + std::to_string(f.bytes);
    }
    return s;
}

struct Fetch {
    std::vector<const Result*> lines;     // the search reply's result lines, in order
    std::vector<const Result*> answered;  // the message-id reply's blocks, in order
    NlssQueueRequest::Mode mode;
    std::string name;
};

// Searches, fetches and queues each reply in turn; checks the queue after each.
void runFetches(const std::vector<Fetch>& fetches, bool merge, const std::string& what) {
    LogQueue::instance().takeAll();
    Queue queue;
    TOptions options;
    options.SortNZBWhileImporting = false;
    options.MergeNZB = merge;
    NlssResults list(queue, options);
    Model model;
    const TDateTime now = unixToLocalDateTime(1'700'100'000);
    std::string trace = what + (merge ? " merge" : " no merge");
    for (const Fetch& f : fetches) {
        std::string text = "Welcome\r";
        for (const Result* r : f.lines) text += resultLine(*r);
        trace += " | fetch " + std::to_string(static_cast<int>(f.mode)) + " " + f.name + ":";
        for (const Result* r : f.lines) trace += std::string(" ") + r->id;
        SCOPED_TRACE(trace);

        // A new search clears the list; every line is a row.
        list.clear();
        NlssSearchReply parsed = parseNlssSearchReply(text);
        ASSERT_EQ(parsed.rows.size(), f.lines.size());
        ASSERT_EQ(parsed.rejected, 0);
        list.add(std::move(parsed.rows), now);
        const std::vector<NlssRow*> rows = NlssResults::fetchRows(list.results());
        ASSERT_EQ(rows.size(), f.lines.size());

        std::string ids;
        for (const Result* r : f.answered) ids += idsBlock(*r);
        // Each block fills every row of its id: a line n times over is filled n * n times.
        std::size_t fills = 0;
        for (const Result* a : f.answered) fills += static_cast<std::size_t>(std::count(f.lines.begin(), f.lines.end(), a));
        EXPECT_EQ(list.applyIds(parseNlssIdsReply(ids), rows), fills);

        QueueEntry* c = nlssAddToQueue(queue, options, rows, {f.mode, f.name, "/dl/" + f.name, ""});
        const std::size_t target = model.fetch(f.lines, f.mode, f.name, merge);

        ASSERT_NE(c, nullptr);
        const auto got = queueView(queue);
        ASSERT_EQ(got, model.collections) << "\nqueue:" << describe(got) << "\nmodel:" << describe(model.collections);
        EXPECT_EQ(queue.QueueRemainingBytes, model.remaining());
        test::expectQueueConsistent(queue);
        // The collection handed back is the one the files went to.
        EXPECT_EQ(c, queue.collectionAt(target));
        // The first row of each key is linked to the queue and shows it queued.
        std::map<std::uint32_t, bool> seen;
        for (NlssRow* r : list.results()) {
            if (!seen.emplace(r->historyKey, true).second) continue;
            EXPECT_TRUE(r->queued) << "row " << r->resultId;
            EXPECT_NE(queue.Queuelist.first(r->historyKey), nullptr) << "row " << r->resultId;
        }
    }
}

const NlssQueueRequest::Mode kModes[] = {NlssQueueRequest::Normal, NlssQueueRequest::Paused, NlssQueueRequest::Open};
const char* const kNames[] = {"Film", "FILM", "film"};

TEST(NlssMergeOrder, RepeatedResultsShuffledOverOneToThreeFetches) {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<Fetch> fetches(1 + random() % 3);
        for (Fetch& f : fetches) {
            // A random choice of the results, some lines two or three times, shuffled.
            for (const auto& r : kResults)
                for (int n = static_cast<int>(random() % 4); n > 0; --n) f.lines.push_back(&r);
            if (f.lines.empty()) f.lines.push_back(&kResults[random() % kResults.size()]);
            std::shuffle(f.lines.begin(), f.lines.end(), random);
            // The message-id reply answers each fetched row, in its own order.
            f.answered = f.lines;
            std::shuffle(f.answered.begin(), f.answered.end(), random);
            f.mode = kModes[random() % 3];
            f.name = kNames[random() % 3];
        }
        runFetches(fetches, round % 4 != 3, "round " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(NlssMergeOrder, EveryOrderOfRepeatedLinesSplitOverOneToThreeFetches) {
    // Result 1 twice, its twin 4 and result 2: every distinct order, cut into one to
    // three fetches at every place, each fetch in every mode pair of open mark.
    std::vector<int> order = {0, 0, 1, 3};
    int runs = 0;
    do {
        std::vector<const Result*> lines;
        for (int i : order) lines.push_back(&kResults[static_cast<std::size_t>(i)]);
        for (std::size_t cut1 = 1; cut1 <= lines.size(); ++cut1)
            for (std::size_t cut2 = cut1; cut2 <= lines.size(); ++cut2)
                for (int modeMask = 0; modeMask < 27; ++modeMask) {
                    const std::size_t cuts[] = {0, cut1, cut2, lines.size()};
                    std::vector<Fetch> fetches;
                    int m = modeMask;
                    for (int k = 0; k < 3; ++k) {
                        if (cuts[k] == cuts[k + 1]) continue;
                        Fetch f;
                        f.lines.assign(lines.begin() + static_cast<long>(cuts[k]), lines.begin() + static_cast<long>(cuts[k + 1]));
                        f.answered = f.lines;
                        f.mode = kModes[m % 3];
                        f.name = kNames[k];
                        fetches.push_back(std::move(f));
                        m /= 3;
                    }
                    std::string what = "order";
                    for (int i : order) what += " " + std::to_string(i + 1);
                    runFetches(fetches, true, what);
                    if (::testing::Test::HasFatalFailure()) return;
                    ++runs;
                }
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(runs, 12 * 10 * 27);
}

}  // namespace
}  // namespace vexlo
