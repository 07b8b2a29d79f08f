/*
 * Tests the NZB writer and the queue export built on it. NzbExport takes NzbExportFile records
 * through addFile and escapes text with XmlEscape. It writes message ids without angle brackets,
 * and finish() returns the CRLF-separated document, which save() writes through a temp file.
 * nzbExportFiles and nzbExportProposedName decide what a queue selection exports and what name it
 * suggests, and exportQueueSelectionToNzb writes it. Importing the result again through NzbReader
 * and NzbCollectionBuilder must reproduce the queue's files field for field.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/DateTime.h"
#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbExport.h"
#include "queue/NzbExportSelection.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {
// Segment 2 of three is absent and segment 3's id carries angle brackets, while the poster and
// name hold characters that need escaping. The layout and save tests share this file.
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

// Only & " ' < and > are replaced. An existing entity is escaped again, and bytes above 0x7F and
// control bytes, tab included, pass through unchanged.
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
    // Brackets are removed only when the first byte is '<' and the last is '>'. "<>" becomes
    // empty, and a lone bracket stays.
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
    // The subject gets " (1/3)" from segmentTotal, not from the two listed segments. The date is
    // written as Unix seconds, the absent segment 2 has no line, and segment 3's id is written
    // bare.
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
    // Neither segment has an id, so none is written. The segments element is still opened and
    // closed, and the subject still counts 2.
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
    // postDate holds local time, so the writer must convert it back to the same UTC seconds on
    // both sides of a daylight-saving change.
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
    // The old content is replaced by exactly the text finish() returns, and no .tmp file remains.
    EXPECT_EQ(test::readFile(dir / "out.nzb"), doc.finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.nzb.tmp"));
    NzbExport bad("1");
    // Saving into a folder that does not exist reports false.
    EXPECT_FALSE(bad.save(dir / "missing-folder" / "x.nzb"));
}

namespace {

// Three files. a.rar lists segments 1 and 3 of 3, the third with an escaped bracketed id, and
// names two groups. Then come a .par2 and a recovery volume whose two segments appear out of
// order. Lines end in LF, unlike the writer's CRLF output.
std::string sourceNzb() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
           "<file poster=\"Joe &lt;joe@x&gt;\" date=\"1190000000\" subject=\"&quot;Tom &amp; Jerry&quot; - a.rar yEnc (1/3)\">\n"
           "<groups><group>alt.binaries.a</group><group>alt.binaries.b</group></groups>\n"
           "<segments>\n"
           "<segment bytes=\"500\" number=\"1\">a1@news</segment>\n"
           "<segment bytes=\"300\" number=\"3\">&lt;a3@news&gt;</segment>\n"
           "</segments></file>\n"
           "<file poster=\"p\" date=\"1719835200\" subject=\"caf\xc3\xa9 - b.par2 yEnc (1/1)\">\n"
           "<groups><group>alt.binaries.a</group></groups>\n"
           "<segments><segment bytes=\"77\" number=\"1\">b1@news</segment></segments></file>\n"
           "<file poster=\"p\" date=\"1719835200\" subject=\"c.vol00+01.par2 yEnc (1/2)\">\n"
           "<groups><group>alt.binaries.a</group></groups>\n"
           "<segments><segment bytes=\"10\" number=\"2\">c2@news</segment><segment bytes=\"11\" number=\"1\">c1@news</segment></segments></file>\n"
           "</nzb>\n";
}

// Builds a queue from a document with PausePar2RecoveryFiles on, so the recovery volume arrives
// paused. collection stays null when the build yields none.
struct ImportedQueue {
    Queue q;
    TOptions opt;
    QueueEntry* collection = nullptr;
    explicit ImportedQueue(const std::string& doc) {
        opt.PausePar2RecoveryFiles = true;
        ParsedNzb nzb = NzbReader::parse(doc);
        ImportRequest r{"Post", "/x/Post.nzb", "", "", "/dl/Post", "/ex/Post"};
        collection = NzbCollectionBuilder(q, opt).build(r, nzb).collection;
    }
};

// One string per segment slot, from index 0 up, so a missing segment shows as an empty string.
std::vector<std::string> ids(const QueueEntry& f) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < f.segmentCount(); ++i) out.emplace_back(f.MessageIds[i]);
    return out;
}

}  // namespace

TEST(NzbExportQueue, ImportExportImportKeepsSubjectsTotalsAndIds) {
    ImportedQueue first(sourceNzb());
    ASSERT_NE(first.collection, nullptr);
    ASSERT_EQ(first.collection->Children.size(), 3u);
    bool pausedOne = false;
    for (const auto& f : first.collection->Children) pausedOne |= f->Status == FilePaused;
    EXPECT_TRUE(pausedOne);  // the recovery volume is paused and exported all the same

    TempDir dir;
    ASSERT_TRUE(exportQueueSelectionToNzb({first.collection}, dir / "Post.nzb", "0.25.0"));
    const std::string doc = test::readFile(dir / "Post.nzb");
    EXPECT_TRUE(doc.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"));

    ImportedQueue second(doc);
    ASSERT_NE(second.collection, nullptr);
    ASSERT_EQ(second.collection->Children.size(), 3u);
    // Files are compared by position, so the export must keep the queue's child order and the
    // re-import must rebuild the same keys, sizes, presence and post dates.
    for (std::size_t i = 0; i < 3; ++i) {
        const QueueEntry& a = *first.collection->Children[i];
        const QueueEntry& b = *second.collection->Children[i];
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.segmentCount(), b.segmentCount());
        EXPECT_EQ(ids(a), ids(b));
        EXPECT_EQ(a.SegmentSizes, b.SegmentSizes);
        EXPECT_EQ(a.SegmentsPresent, b.SegmentsPresent);
        EXPECT_EQ(a.FileBytes, b.FileBytes);
        EXPECT_EQ(a.Key, b.Key);
        EXPECT_EQ(a.Poster, b.Poster);
        EXPECT_EQ(a.Group, b.Group);
        EXPECT_DOUBLE_EQ(a.PostDate, b.PostDate);
    }
    EXPECT_EQ(first.collection->TotalBytes, second.collection->TotalBytes);
    EXPECT_EQ(first.q.QueueRemainingBytes, second.q.QueueRemainingBytes);

    // The bracketed id was written bare and the queue keeps the bare id too.
    auto it = std::find_if(first.collection->Children.begin(), first.collection->Children.end(),
                           [](const auto& f) { return f->Name.find("a.rar") != std::string::npos; });
    ASSERT_NE(it, first.collection->Children.end());
    const QueueEntry& a = **it;
    // There are three slots for (1/3): a1, an empty slot for the never-listed segment 2, and a3
    // without the brackets it had in the source.
    EXPECT_EQ(ids(a), (std::vector<std::string>{"a1@news", "", "a3@news"}));
    EXPECT_NE(doc.find("\t\t\t<segment bytes=\"300\" number=\"3\">a3@news</segment>\r\n"), std::string::npos);
    EXPECT_NE(doc.find("subject=\"&quot;Tom &amp; Jerry&quot; - a.rar yEnc (1/3)\""), std::string::npos);
    EXPECT_NE(doc.find("<group>alt.binaries.b</group>"), std::string::npos);  // the last group named
}

TEST(NzbExportQueue, SegmentsThatFailedForGoodAreLeftOut) {
    ImportedQueue first(sourceNzb());
    ASSERT_NE(first.collection, nullptr);
    auto it = std::find_if(first.collection->Children.begin(), first.collection->Children.end(),
                           [](const auto& f) { return f->Name.find("a.rar") != std::string::npos; });
    ASSERT_NE(it, first.collection->Children.end());
    QueueEntry* a = it->get();
    // Failing segment index 0 for good leaves one segment present. The export must drop its id,
    // and the re-import must agree on the present count and the byte total.
    first.q.segmentFailedForGood(a, 0);
    EXPECT_EQ(a->SegmentsPresent, 1);

    TempDir dir;
    ASSERT_TRUE(exportQueueSelectionToNzb({a}, dir / "a.nzb", "0.25.0"));
    const std::string doc = test::readFile(dir / "a.nzb");
    EXPECT_EQ(doc.find("a1@news"), std::string::npos) << doc;
    ImportedQueue second(doc);
    ASSERT_NE(second.collection, nullptr);
    ASSERT_EQ(second.collection->Children.size(), 1u);
    EXPECT_EQ(second.collection->Children[0]->SegmentsPresent, a->SegmentsPresent);
    EXPECT_EQ(second.collection->Children[0]->FileBytes, a->FileBytes);
}

TEST(NzbExportQueue, SelectionRulesAndProposedName) {
    Queue q;
    auto coll = [&q](const std::string& name) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = name;
        return q.insertCollection(std::move(c));
    };
    auto file = [&q](QueueEntry* c, const std::string& name) {
        auto f = std::make_unique<QueueEntry>();
        f->Name = name;
        f->initSegments(1);
        return q.insertFile(c, std::move(f));
    };
    // Collection one holds a and b, and two holds c.
    QueueEntry* c1 = coll("one");
    QueueEntry* a = file(c1, "a");
    QueueEntry* b = file(c1, "b");
    QueueEntry* c2 = coll("two");
    QueueEntry* c = file(c2, "c");

    using V = std::vector<QueueEntry*>;
    EXPECT_EQ(nzbExportFiles({c1}), (V{a, b}));
    EXPECT_EQ(nzbExportFiles({c1, c2}), (V{a, b, c}));
    EXPECT_EQ(nzbExportFiles({b, c}), (V{b, c}));
    EXPECT_EQ(nzbExportFiles({c1, a, b}), (V{a, b}));  // files of a selected collection count once
    EXPECT_EQ(nzbExportFiles({}), V{});
    // The proposed name is the collection of the first selected row, or the row itself when it is
    // a collection, and empty for no selection.
    EXPECT_EQ(nzbExportProposedName({c2, c1}), "two");
    EXPECT_EQ(nzbExportProposedName({b}), "one");
    EXPECT_EQ(nzbExportProposedName({}), "");
}
