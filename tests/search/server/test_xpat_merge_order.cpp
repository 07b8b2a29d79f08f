// XPAT overview lines merged into rows in many orders, with lines repeated
// (a server answering one article twice, two searches finding it again) and
// split over several merges: the rows are the same as from each line once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/Log.h"
#include "config/Options.h"
#include "engine/SearchLists.h"
#include "queue/Queue.h"
#include "search/server/XpatResults.h"

using namespace vexlo;

namespace {

// An overview line in the eight-field layout, with the date in GMT and the given id and byte
// count.
std::string overview(int number, const std::string& subject, const std::string& id, std::int64_t bytes) {
    return std::to_string(number) + "\t" + subject + "\tme <me@x>\tTue, 25 Sep 2007 10:00:00 GMT\t" + id + "\t\t" +
           std::to_string(bytes) + "\t10";
}

// Enough for four rows: post.rar parts 1-3, part 2 of other.bin, readme.nfo without a counter, and
// part 1 of 10 of big.mkv.
const std::vector<std::string> kLines = {
    overview(1, "post.rar (1/3)", "<p1@x>", 1000), overview(2, "post.rar (2/3)", "<p2@x>", 1001),
    overview(3, "post.rar (3/3)", "<p3@x>", 500),  overview(4, "other.bin (2/2)", "<o2@x>", 70),
    overview(5, "readme.nfo", "<n1@x>", 80),       overview(6, "[x] big.mkv (01/10)", "<b1@x>", 900),
};

// A row flattened to comparable values; the defaulted == compares every field, parts included.
struct RowView {
    std::string subject, parts;
    int present;
    std::int64_t total;
    bool incomplete;
    std::vector<std::string> ids;
    std::vector<std::uint32_t> sizes;
    bool operator==(const RowView&) const = default;
};

std::vector<RowView> mergeAll(const std::vector<std::vector<std::string>>& batches) {
    // Takes the queued log lines, so earlier runs leave none behind.
    LogQueue::instance().takeAll();
    Queue queue;
    TOptions options;
    SearchLists lists;
    XpatResults results(queue, options);
    for (const auto& b : batches) {
        // Each batch is added and then merged before the next, as when results arrive between
        // merges.
        lists.addResults(b, "alt.test");
        results.merge(lists, 0);
    }
    std::vector<RowView> out;
    for (const auto& r : results.rows()) {
        RowView v{r->Subject, r->PartsText, r->PresentCount, r->TotalSize, r->Incomplete, {}, {}};
        for (const auto& [index, part] : r->Parts) {
            v.ids.push_back(std::to_string(index) + " " + part.MessageId);
            v.sizes.push_back(part.Size);
        }
        out.push_back(std::move(v));
    }
    // Sorted by subject, so the order in which the merge produces rows does not matter.
    std::sort(out.begin(), out.end(), [](const RowView& a, const RowView& b) { return a.subject < b.subject; });
    return out;
}

TEST(XpatMergeOrder, RepeatedLinesInAnyOrderGiveTheRowsOfEachLineOnce) {
    const std::vector<RowView> once = mergeAll({kLines});
    ASSERT_EQ(once.size(), 4u);
    // A fixed seed, so every run tries the same 200 mixes.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines = kLines;
        // Some lines twice or three times.
        for (const auto& l : kLines)
            for (int extra = static_cast<int>(random() % 3); extra > 0; --extra) lines.push_back(l);
        std::shuffle(lines.begin(), lines.end(), random);
        // Split into up to three merges.
        std::vector<std::vector<std::string>> batches(1 + random() % 3);
        for (const auto& l : lines) batches[random() % batches.size()].push_back(l);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(mergeAll(batches), once);
    }
}

TEST(XpatMergeOrder, ASecondArticleForAPartKeepsTheFirstAndCountsThePartOnce) {
    // Article 9 claims part 2 of post.rar with another id and 4000 bytes.
    const std::string again = overview(9, "post.rar (2/3)", "<other@x>", 4000);
    for (const auto& batches : std::vector<std::vector<std::vector<std::string>>>{
             {{kLines[1], again}}, {{kLines[1]}, {again}}, {{kLines[1], again, kLines[1]}}, {{kLines[1], again, again}}}) {
        const auto rows = mergeAll(batches);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].present, 1);
        EXPECT_EQ(rows[0].parts, "1/3");
        // Only the first article's 1001 bytes count.
        EXPECT_EQ(rows[0].total, 1001);
        EXPECT_EQ(rows[0].ids, (std::vector<std::string>{"1 p2@x"}));  // part 2 of 3 (index 1), its first article
    }
}

}  // namespace
