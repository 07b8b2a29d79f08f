#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "queue/NzbExport.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {
NzbExportFile threeSegmentsMiddleMissing() {
    NzbExportFile f;
    f.poster = "Joe <joe@example.com>";
    f.group = "alt.binaries.test";
    f.name = "\"Tom & Jerry's\" - file.rar yEnc";
    f.postDate = unixToLocalDateTime(1190000000);
    f.segmentTotal = 3;
    f.segments = {{1, 384000, "part1of3@news.example"}, {3, 1200, "<part3of3@news.example>"}};
    return f;
}
}  // namespace

TEST(NzbExport, XmlEscapeTable) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"\"q\"", "&quot;q&quot;"},
        {"it's", "it&apos;s"},
        {"<id@x>", "&lt;id@x&gt;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
        {std::string("caf\xc3\xa9\t\x01", 7), std::string("caf\xc3\xa9\t\x01", 7)},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
}

TEST(NzbExport, StripIdBracketsOnlyWhenBothPresent) {
    EXPECT_EQ(stripIdBrackets("<a@b>"), "a@b");
    EXPECT_EQ(stripIdBrackets("a@b"), "a@b");
    EXPECT_EQ(stripIdBrackets("<a@b"), "<a@b");
    EXPECT_EQ(stripIdBrackets("a@b>"), "a@b>");
    EXPECT_EQ(stripIdBrackets("<>"), "");
    EXPECT_EQ(stripIdBrackets(">"), ">");
}

TEST(NzbExport, DocumentLayoutLineByLine) {
    NzbExport doc("0.25.0");
    doc.addFile(threeSegmentsMiddleMissing());
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.0//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.0.dtd\">\r\n"
        "<!-- created with Vexlo 0.25.0 -->\r\n"
        "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n"
        "\r\n"
        "\t<file poster=\"Joe &lt;joe@example.com&gt;\" date=\"1190000000\" "
        "subject=\"&quot;Tom &amp; Jerry&apos;s&quot; - file.rar yEnc (1/3)\">\r\n"
        "\t\t<groups>\r\n"
        "\t\t\t<group>alt.binaries.test</group>\r\n"
        "\t\t</groups>\r\n"
        "\t\t<segments>\r\n"
        "\t\t\t<segment bytes=\"384000\" number=\"1\">part1of3@news.example</segment>\r\n"
        "\t\t\t<segment bytes=\"1200\" number=\"3\">part3of3@news.example</segment>\r\n"
        "\t\t</segments>\r\n"
        "\t</file>\r\n"
        "\r\n"
        "</nzb>\r\n";
    EXPECT_EQ(doc.finish(), expected);
    EXPECT_EQ(doc.finish(), expected);  // finishing twice closes once
}

TEST(NzbExport, SegmentsWithoutIdAreLeftOutAndEmptyFileStaysWellFormed) {
    NzbExportFile f;
    f.name = "empty";
    f.segmentTotal = 2;
    f.segments = {{1, 10, ""}, {2, 20, ""}};
    NzbExport doc("1");
    doc.addFile(f);
    const std::string& text = doc.finish();
    EXPECT_EQ(text.find("<segment "), std::string::npos);
    EXPECT_NE(text.find("\t\t<segments>\r\n\t\t</segments>\r\n"), std::string::npos);
    EXPECT_NE(text.find("subject=\"empty (1/2)\""), std::string::npos);
}

TEST(NzbExport, DateIsUtcSecondsOfTheLocalPostDate) {
    for (std::int64_t secs : {0LL, 1190000000LL, 1719835200LL /* summer */, 1735700000LL /* winter */}) {
        NzbExportFile f;
        f.postDate = unixToLocalDateTime(secs);
        NzbExport doc("1");
        doc.addFile(f);
        EXPECT_NE(doc.finish().find("date=\"" + std::to_string(secs) + "\""), std::string::npos) << secs;
    }
}

TEST(NzbExport, SaveWritesTheDocumentAtomically) {
    TempDir dir;
    test::writeFile(dir / "out.nzb", "old content");
    NzbExport doc("0.25.0");
    doc.addFile(threeSegmentsMiddleMissing());
    ASSERT_TRUE(doc.save(dir / "out.nzb"));
    EXPECT_EQ(test::readFile(dir / "out.nzb"), doc.finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.nzb.tmp"));
    NzbExport bad("1");
    EXPECT_FALSE(bad.save(dir / "missing-folder" / "x.nzb"));
}
