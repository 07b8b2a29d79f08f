// Which fetched articles a worker decodes into their file on arrival, and which
// keep the part-file path.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "engine/ArticlePlacement.h"
#include "engine/WorkerTask.h"
#include "postproc/ArrivalFiles.h"
#include "support/ArticleEncoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;
namespace fs = std::filesystem;

namespace {

// Builds a yEnc article body: header line, optional =ypart line, encoded data and an =yend with
// the data's size; the CRC is computed from the data unless one is passed, which lets a case force
// a wrong CRC.
std::string article(std::string_view data, std::string header, std::string ypart, std::string crc = "") {
    if (crc.empty()) crc = hex8(Crc32Update(0, data.data(), data.size()));
    return header + "\r\n" + (ypart.empty() ? "" : ypart + "\r\n") + yencLines(data) + "=yend size=" +
           std::to_string(data.size()) + " pcrc32=" + crc + "\r\n";
}

}  // namespace

TEST(ArticlePlacement, OnlyYencWithAKnownPlaceAndAGoodCrc) {
    TempDir tmp;
    const std::string data = "0123456789abcdefghij";  // two parts of 10 bytes
    WorkerTask task;
    task.tempFolder = tmp.path().string();
    task.id = "f";
    task.total = 2;
    struct Case {
        const char* what;
        int segment;
        std::string body;
        bool placed;
    };
    const std::string head2 = "=ybegin part=2 line=128 size=20 name=x.bin";
    // Cases run in order against one ArrivalFiles: part 2 twice, then failing variants of part 1,
    // then the good part 1, so the file ends up with both halves.
    const std::vector<Case> cases = {
        {"part 2", 2, article(data.substr(10), head2, "=ypart begin=11 end=20"), true},
        {"the same again", 2, article(data.substr(10), head2, "=ypart begin=11 end=20"), true},
        {"a CRC error", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=20 name=x.bin", "=ypart begin=1 end=10", "12345678"), false},
        {"no part range", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=20 name=x.bin", ""), false},
        {"a range unlike the data", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=20 name=x.bin", "=ypart begin=1 end=12"), false},
        {"another size", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=21 name=x.bin", "=ypart begin=1 end=10"), false},
        {"no name", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=20", "=ypart begin=1 end=10"), false},
        {"UUencode", 1, "begin 644 x.bin\r\n" + uuLines(data) + "end\r\n", false},
        {"part 1", 1, article(data.substr(0, 10), "=ybegin part=1 line=128 size=20 name=x.bin", "=ypart begin=1 end=10"), true},
    };
    ArrivalFiles files;
    std::string buffer;
    for (const auto& c : cases) {
        task.segment = c.segment;
        // task is reused, so only segment changes per case.
        EXPECT_EQ(placeArticle(files, task, c.body, buffer), c.placed) << c.what;
    }
    // take hands over the open working file and its journal; two segments means the repeated part
    // 2 did not add a third entry.
    const auto taken = files.take("f", tmp / "f");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->journal.segments.size(), 2u);
    EXPECT_EQ(taken->journal.detectedName, "x.bin");
    // Reading all 20 bytes from offset 0 checks that both parts landed at their =ypart offsets.
    std::string back(20, '\0');
    ASSERT_EQ(::pread(taken->fd, back.data(), 20, 0), 20);
    EXPECT_EQ(back, data);
    ::close(taken->fd);

    // A single-part file needs no part range.
    ArrivalFiles single;
    task.id = "s";
    // The chained assignment sets total to 1 and then segment to 1.
    task.segment = task.total = 1;
    EXPECT_TRUE(placeArticle(single, task, article(data, "=ybegin line=128 size=20 name=s.bin", ""), buffer));
}
