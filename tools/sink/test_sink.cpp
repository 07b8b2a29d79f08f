// The read-and-discard client's reply boundaries and NZB message-ids.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "NzbIds.h"
#include "SinkConnection.h"

namespace {

// This is one test case: the bytes of a reply stream and how many of its replies the scanner
// should count as bodies and as others.
struct Stream {
    const char* what;
    std::string bytes;
    int bodies, others;
};

// Feeds bytes in pieces of 1..maxPiece bytes; returns the replies seen to end.
int feedInPieces(sink::ReplyScanner& sc, const std::string& bytes, std::size_t maxPiece, std::mt19937& rng) {
    int ended = 0;
    for (std::size_t p = 0; p < bytes.size();) {
        // Each piece holds from 1 to maxPiece bytes and is cut short at the end of the stream;
        // with maxPiece 3, a 10-byte stream might arrive as 2, 3, 1, 3 and 1.
        const std::size_t n = std::min<std::size_t>(bytes.size() - p, 1 + rng() % maxPiece);
        ended += sc.feed(bytes.data() + p, n);
        p += n;
    }
    return ended;
}

TEST(SinkReplyScanner, FindsEveryReplyEndHoweverTheBytesArrive) {
    // Only a line of exactly ".\r\n" ends a body: "..", ".x", "ab." and a bare LF are data. A 220
    // status counts as a body, a 430 counts as other, and a final "." without CRLF ends nothing.
    const std::vector<Stream> streams = {
        {"one body", "222 0 <a>\r\nabc\r\n.\r\n", 1, 0},
        {"220 from a server that answers BODY like ARTICLE", "220, 0 <a>\r\n=ybegin\r\nx\r\n.\r\n", 1, 0},
        {"empty body", "222 0 <a>\r\n.\r\n", 1, 0},
        {"dot-stuffed lines are data", "222 0 <a>\r\n..\r\n.x\r\n...\r\n.\r\n", 1, 0},
        {"blank and short lines", "222 0 <a>\r\n\r\nq\r\n\r\n.\r\n", 1, 0},
        {"a line ending in a dot", "222 0 <a>\r\nab.\r\n.\r\n", 1, 0},
        {"missing article then body", "430 No such article\r\n222 0 <b>\r\nz\r\n.\r\n", 1, 1},
        {"bare LF inside a line", "222 0 <a>\r\nab\ncd\r\n.\r\n", 1, 0},
        {"unfinished body", "222 0 <a>\r\nabc\r\n.", 0, 0},
    };
    // The seed is fixed so that the piece splits are the same on every run; one generator is
    // shared by all streams and piece sizes.
    std::mt19937 rng(3);
    for (const Stream& s : streams) {
        // A piece size of 1 splits the stream at every byte, including inside the status line and
        // inside "\r\n."; a size of 4096 usually gives the whole stream in one feed.
        for (std::size_t maxPiece : {1, 2, 3, 7, 4096}) {
            sink::ReplyScanner sc;
            EXPECT_EQ(feedInPieces(sc, s.bytes, maxPiece, rng), s.bodies + s.others) << s.what << " / " << maxPiece;
            EXPECT_EQ(sc.bodies(), static_cast<std::uint64_t>(s.bodies)) << s.what;
            EXPECT_EQ(sc.others(), static_cast<std::uint64_t>(s.others)) << s.what;
        }
    }
}

TEST(SinkReplyScanner, CountsAThousandMixedRepliesInRandomPieces) {
    std::mt19937 rng(9);
    std::string all;
    // Each of these ends a body with a lone ".\r\n", placed after a dot-stuffed line, a blank line
    // or a line starting with ".x", so none of them can be mistaken for the terminator.
    const char* ends[] = {".\r\n", "..\r\n.\r\n", "\r\n.\r\n", ".x\r\n.\r\n"};
    int bodies = 0, others = 0;
    for (int i = 0; i < 1000; ++i) {
        // About one reply in five is a 430 status line with no body.
        if (rng() % 5 == 0) {
            all += "430 no such article\r\n";
            ++others;
            continue;
        }
        all += "222 0 <x>\r\n";
        // The body gets from 0 to 19 lines of 0 to 6 'q's; one line in three ends in "..", which
        // gives a bare ".." line when there are no 'q's.
        for (int k = rng() % 20; k; --k) all += std::string(rng() % 7, 'q') + (rng() % 3 ? "\r\n" : "..\r\n");
        all += ends[rng() % 4];
        ++bodies;
    }
    for (std::size_t maxPiece : {1, 5, 3000}) {
        sink::ReplyScanner sc;
        EXPECT_EQ(feedInPieces(sc, all, maxPiece, rng), bodies + others) << maxPiece;
        EXPECT_EQ(sc.bodies(), static_cast<std::uint64_t>(bodies));
    }
}

TEST(SinkNzbIds, ReadsSegmentIdsAsNzbFilesWriteThem) {
    // Tag names in any case, attributes split over newlines and tabs, entity-escaped ids wrapped
    // in angle brackets and surrounded by whitespace, and an empty segment are all covered here.
    const std::string nzb =
        "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
        "  <file subject=\"a\">\n    <segments>\n"
        "      <segment bytes=\"750000\" number=\"1\">set/a.bin?1=0:750000</segment>\n"
        "      <SEGMENT number=\"2\">\n        &lt;part2&amp;x@host&gt;\n      </SEGMENT>\n"
        "      <segment\n        bytes=\"1\"\tnumber=\"3\">id3@host</segment>\n"
        "      <segment number=\"4\"></segment>\n"
        "    </segments>\n  </file>\n</nzb>\n";
    // The ids come out in document order, with the whitespace trimmed, the entities decoded and
    // the surrounding <> removed; the empty segment 4 gives no entry.
    const std::vector<std::string> want = {"set/a.bin?1=0:750000", "part2&x@host", "id3@host"};
    EXPECT_EQ(sink::segmentIds(nzb), want);
    // A segments element with no segment inside it gives an empty list, which main reports as "no
    // segments".
    EXPECT_TRUE(sink::segmentIds("<nzb><segments></segments></nzb>").empty());
}

}  // namespace
