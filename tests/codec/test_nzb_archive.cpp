// NZB documents out of ZIP and GZIP files made with the zip and gzip tools.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Log.h"
#include "codec/rar/NzbArchive.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Two minimal NZB documents that differ only in the subject, so each extracted entry can be
// matched to its source by content.
const std::string NzbA = "<?xml version=\"1.0\"?>\n<nzb><file subject=\"a\"/></nzb>\n";
const std::string NzbB = "<?xml version=\"1.0\"?>\n<nzb><file subject=\"b\"/></nzb>\n";

// Fails the test rather than skipping it when the tool is absent; tool must be a string literal,
// because it is joined to the message by literal concatenation.
#define NEED(tool) \
    if (!vexlo::test::haveProgram(tool)) FAIL() << tool " is not installed"

// Runs a shell command with stderr folded into the captured output; a nonzero exit is a non-fatal
// expectation, so the test goes on and the output is shown with the failure.
std::string sh(const std::string& cmd) {
    std::string out;
    EXPECT_EQ(vexlo::test::runCommand(cmd + " 2>&1", &out), 0) << cmd << "\n" << out;
    return out;
}

// Empties the shared log queue and returns what it held. Calling it just before an extraction
// discards older lines, so the next call sees only that extraction's lines.
std::vector<TLognode> drainLog() {
    auto nodes = LogQueue::instance().takeAll();
    return {nodes.begin(), nodes.end()};
}

// True when some node's text contains " [NZB] " directly followed by text and the node has exactly
// the given level and detail flag. For example, "[ZIP] /t/a.nzb extracted." matches a line holding
// " [NZB] [ZIP] /t/a.nzb extracted." with any prefix before the tag.
bool logged(const std::vector<TLognode>& log, const std::string& text, std::uint8_t level, bool detail) {
    return std::any_of(log.begin(), log.end(), [&](const TLognode& n) {
        return n.text.find(" [NZB] " + text) != std::string::npos && n.level == level && n.detail == detail;
    });
}

// A ZIP with two NZB files (one in a folder, upper-case extension) and a text file.
fs::path makeZip(const TempDir& dir) {
    fs::create_directories(dir / "src/sub");
    vexlo::test::writeFile(dir / "src/a.nzb", NzbA);
    vexlo::test::writeFile(dir / "src/sub/b.NZB", NzbB);
    vexlo::test::writeFile(dir / "src/readme.txt", "not an nzb");
    // zip runs inside src, so the entry names are relative: "a.nzb", "sub/b.NZB" (added through
    // -r) and "readme.txt". The single quotes keep the temporary path as one shell word.
    sh("cd '" + (dir / "src").string() + "' && zip -q -r ../posts.zip a.nzb sub readme.txt");
    return dir / "posts.zip";
}

}  // namespace

// The kind comes from the extension alone and ignores case (".ZIP"); ".nzb.gz" is gzip, while a
// bare ".nzb" and ".tgz" are not archives.
TEST(NzbArchive, KindByExtension) {
    EXPECT_EQ(NzbArchive::kindOf("/x/a.ZIP"), NzbArchive::Kind::Zip);
    EXPECT_EQ(NzbArchive::kindOf("/x/a.nzb.gz"), NzbArchive::Kind::Gzip);
    EXPECT_EQ(NzbArchive::kindOf("/x/a.nzb"), NzbArchive::Kind::Unknown);
    EXPECT_EQ(NzbArchive::kindOf("/x/a.tgz"), NzbArchive::Kind::Unknown);
}

TEST(NzbArchive, ZipToMemoryYieldsOnlyNzbEntries) {
    NEED("zip");
    TempDir dir;
    std::vector<NzbDocument> docs;
    std::string error;
    // The text entry is dropped, the upper-case ".NZB" entry is kept, and names keep their folder
    // part, so exactly two documents come back.
    ASSERT_TRUE(NzbArchive::extractToMemory(makeZip(dir), docs, &error)) << error;
    ASSERT_EQ(docs.size(), 2u);
    // Sorted by name so the checks do not rely on the order the archive yields its entries.
    std::sort(docs.begin(), docs.end(), [](auto& x, auto& y) { return x.name < y.name; });
    EXPECT_EQ(docs[0].name, "a.nzb");
    EXPECT_EQ(docs[0].data, NzbA);
    EXPECT_EQ(docs[1].name, "sub/b.NZB");
    EXPECT_EQ(docs[1].data, NzbB);
}

TEST(NzbArchive, ZipToFolderWritesAndLogsEachFile) {
    NEED("zip");
    TempDir dir;
    fs::path zip = makeZip(dir);
    // Clears the lines left by zip creation and earlier tests.
    drainLog();
    // Entries are written below the target folder with their subfolders, and the returned paths
    // list only the files written.
    auto written = NzbArchive::extractToFolder(zip, dir.path());
    auto log = drainLog();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(vexlo::test::readFile(dir / "a.nzb"), NzbA);
    EXPECT_EQ(vexlo::test::readFile(dir / "sub/b.NZB"), NzbB);
    EXPECT_FALSE(fs::exists(dir / "readme.txt"));
    // Each successful write logs one normal-level line with the detail flag set, naming the full
    // output path.
    EXPECT_TRUE(logged(log, "[ZIP] " + (dir / "a.nzb").string() + " extracted.", LogNormal, true));
    EXPECT_TRUE(logged(log, "[ZIP] " + (dir / "sub/b.NZB").string() + " extracted.", LogNormal, true));
}

TEST(NzbArchive, ZipEntriesLeadingOutAreRefused) {
    NEED("zip");
    TempDir dir;
    fs::create_directories(dir / "a/b/target");
    vexlo::test::writeFile(dir / "a/evil.nzb", NzbA);
    vexlo::test::writeFile(dir / "a/b/good.nzb", NzbB);
    // zip keeps "../" in names when given such paths.
    sh("cd '" + (dir / "a/b").string() + "' && zip -q ../../evil.zip ../evil.nzb good.nzb");
    // The source copy is removed, so any evil.nzb found later can only come from extraction.
    fs::remove(dir / "a/evil.nzb");
    drainLog();
    // The entry "../evil.nzb" would resolve to a/b/evil.nzb from the target folder; only good.nzb
    // may be written and the other entry must be logged as an error.
    auto written = NzbArchive::extractToFolder(dir / "evil.zip", dir / "a/b/target");
    auto log = drainLog();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], dir / "a/b/target/good.nzb");
    EXPECT_FALSE(fs::exists(dir / "a/b/evil.nzb"));
    EXPECT_FALSE(fs::exists(dir / "a/evil.nzb"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TLognode& n) {
        return n.level == LogError && n.text.find("[ZIP] Refused unsafe entry name ../evil.nzb") != std::string::npos;
    }));
}

TEST(NzbArchive, GzipNamesTheDocument) {
    NEED("gzip");
    TempDir dir;
    vexlo::test::writeFile(dir / "show.nzb", NzbA);
    // -N stores the original name "show.nzb" in the gzip header, while -n stores none, so that
    // name must come from the archive name with ".gz" removed: "plain.nzb.gz" gives "plain.nzb".
    sh("cd '" + dir.path().string() + "' && gzip -N -c show.nzb > stored-name.gz && gzip -n -c show.nzb > plain.nzb.gz");
    struct Case {
        const char* archive;
        const char* name;
    } cases[] = {{"stored-name.gz", "show.nzb"}, {"plain.nzb.gz", "plain.nzb"}};
    for (const auto& c : cases) {
        std::vector<NzbDocument> docs;
        std::string error;
        ASSERT_TRUE(NzbArchive::extractToMemory(dir / c.archive, docs, &error)) << c.archive << ": " << error;
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0].name, c.name);
        EXPECT_EQ(docs[0].data, NzbA);
    }
    TempDir out;
    drainLog();
    // Writing to a folder uses the same stored name, so the file appears as show.nzb and not as
    // stored-name.
    auto written = NzbArchive::extractToFolder(dir / "stored-name.gz", out.path());
    auto log = drainLog();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(vexlo::test::readFile(out / "show.nzb"), NzbA);
    EXPECT_TRUE(logged(log, "[GZIP] " + (out / "show.nzb").string() + " extracted.", LogNormal, true));
}

TEST(NzbArchive, GzipMembersAreJoined) {
    NEED("gzip");
    TempDir dir;
    vexlo::test::writeFile(dir / "p1", NzbA.substr(0, 20));
    vexlo::test::writeFile(dir / "p2", NzbA.substr(20));
    // Appending a second gzip stream with >> gives a two-member file; the document is split after
    // byte 20, so it matches NzbA only if both members are decoded and joined in order.
    sh("cd '" + dir.path().string() + "' && gzip -c p1 > two.nzb.gz && gzip -c p2 >> two.nzb.gz");
    std::vector<NzbDocument> docs;
    // The error argument is left out here, so extractToMemory accepts being called without one.
    ASSERT_TRUE(NzbArchive::extractToMemory(dir / "two.nzb.gz", docs));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].data, NzbA);
}

TEST(NzbArchive, BrokenArchivesAreErrorsAndLeaveNothing) {
    NEED("gzip");
    NEED("zip");
    TempDir dir;
    std::string big;
    // Builds about 2000 distinct lines, so the compressed files are large enough that cutting them
    // in half stops the data inside the entry.
    for (int i = 0; i < 2000; ++i) big += "<segment bytes=\"" + std::to_string(i * 7919) + "\" number=\"" + std::to_string(i) + "\">x@y</segment>\n";
    vexlo::test::writeFile(dir / "big.nzb", big);
    // -k keeps big.nzb for the zip step; -n leaves no stored name in the gzip file.
    sh("cd '" + dir.path().string() + "' && gzip -k -n big.nzb && zip -q big.zip big.nzb");
    std::string gz = vexlo::test::readFile(dir / "big.nzb.gz");
    std::string zip = vexlo::test::readFile(dir / "big.zip");
    // The error line names the file being extracted, or the archive when no entry was reached.
    struct Case {
        // failedFile is the entry the error line should name, relative to the output folder; empty
        // means the line names the archive itself. "noise.zip" begins with the ZIP local-header
        // signature but holds no readable entry.
        std::string name, bytes, tag, failedFile;
    } cases[] = {
        {"cut.nzb.gz", gz.substr(0, gz.size() / 2), "[GZIP] ", "cut.nzb"},
        {"noise.nzb.gz", "this is not gzip data at all", "[GZIP] ", "noise.nzb"},
        {"cut.zip", zip.substr(0, zip.size() / 2), "[ZIP] ", "big.nzb"},
        {"noise.zip", "PK\x03\x04 and then nothing sensible", "[ZIP] ", ""},
    };
    for (const auto& c : cases) {
        TempDir out;
        vexlo::test::writeFile(dir / c.name, c.bytes);
        std::vector<NzbDocument> docs;
        std::string error;
        // Each broken archive must fail in memory with a non-empty error text.
        EXPECT_FALSE(NzbArchive::extractToMemory(dir / c.name, docs, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        drainLog();
        EXPECT_TRUE(NzbArchive::extractToFolder(dir / c.name, out.path()).empty()) << c.name;
        auto log = drainLog();
        // For a cut gzip file the name comes from the archive ("cut.nzb.gz" gives out/cut.nzb);
        // for noise.zip it is the archive path in dir.
        fs::path named = c.failedFile.empty() ? dir / c.name : out / c.failedFile;
        // The failure line is error-level with the detail flag clear, unlike the success lines.
        EXPECT_TRUE(logged(log, c.tag + "Error extracting " + named.string(), LogError, false)) << c.name;
        // Nothing may remain in the output folder, so a partly written file must be removed after
        // the failure.
        EXPECT_TRUE(fs::is_empty(out.path())) << c.name;
    }
}
