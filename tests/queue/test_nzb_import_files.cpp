/*
 * Tests how chosen paths become NZB import entries: plain files pass or are filtered by extension,
 * missing paths drop out, zip and gzip inputs are unpacked, and a RAR with no NZB entries yields
 * nothing. With DeleteNZBAfterImport set, unpacked archives are removed and an unproductive RAR is
 * kept. The collected list then goes through queueNzbImportFiles to a started TImportnzbThread,
 * and the queue is checked after waitIdle returns. Tests that log call takeAll on the log queue at
 * the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Log.h"
#include "queue/ImportnzbThread.h"
#include "queue/NzbImportFiles.h"
#include "queue/Queue.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Minimal NZB with one file, one group and one 5-byte segment, written as the content of every
// test file.
const char* kNzb =
    "<?xml version=\"1.0\"?><nzb><file subject=\"s (1/1)\" date=\"1\" poster=\"p\"><groups><group>g</group></groups>"
    "<segments><segment bytes=\"5\" number=\"1\">a@b</segment></segments></file></nzb>";

// Appends "+gz" when the entry came from gzip, so one vector comparison checks order and origin
// together, e.g. "gz_post.nzb+gz".
std::vector<std::string> names(const std::vector<NzbImportFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.path.filename().string() + (f.fromGzip ? "+gz" : ""));
    return out;
}

}  // namespace

TEST(NzbImportFiles, PlainFilesChosenAndDropped) {
    test::TempDir dir;
    test::writeFile(dir / "x.nzb", kNzb);
    test::writeFile(dir / "y.txt", kNzb);
    // gone.nzb is never written, so neither call below returns it.
    const std::vector<fs::path> chosen = {dir / "x.nzb", dir / "y.txt", dir / "gone.nzb"};
    TOptions o;
    EXPECT_EQ(names(collectNzbImportFiles(chosen, false, o)), (std::vector<std::string>{"x.nzb", "y.txt"}));
    // With the second argument true, y.txt is dropped and only the .nzb file remains.
    EXPECT_EQ(names(collectNzbImportFiles(chosen, true, o)), (std::vector<std::string>{"x.nzb"}));
}

TEST(NzbImportFiles, ZipAndGzipAreUnpackedAndQueued) {
    // A missing tool fails the test instead of skipping it.
    if (!test::haveProgram("zip") || !test::haveProgram("gzip")) FAIL() << "zip or gzip not installed";
    test::TempDir dir;
    test::writeFile(dir / "in.nzb", kNzb);
    test::writeFile(dir / "note.txt", "x");
    // The zip holds in.nzb and note.txt; in.nzb is then renamed and gzipped, so it exists on disk
    // only inside the archives.
    ASSERT_EQ(test::runCommand("cd '" + dir.path().string() + "' && zip -q pack.zip in.nzb note.txt && mv in.nzb gz_post.nzb && gzip gz_post.nzb"), 0);
    TOptions o;
    o.DeleteNZBAfterImport = true;
    o.DownloadDir = "/dl";
    const auto files = collectNzbImportFiles({dir / "pack.zip", dir / "gz_post.nzb.gz"}, false, o);
    // From the zip only the .nzb entry is returned; the gzip entry loses its .gz suffix and is
    // flagged.
    EXPECT_EQ(names(files), (std::vector<std::string>{"in.nzb", "gz_post.nzb+gz"}));
    EXPECT_FALSE(fs::exists(dir / "pack.zip"));
    EXPECT_FALSE(fs::exists(dir / "gz_post.nzb.gz"));
    EXPECT_FALSE(fs::exists(dir / "note.txt.nzb"));

    Queue q;
    TImportnzbThread t(q, o);
    t.start();
    // Collection 0 is expected paused afterwards, and this call passes true as its third argument.
    queueNzbImportFiles(t, files, true, o);
    ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    ASSERT_EQ(q.collectionCount(), 2u);
    EXPECT_EQ(q.collectionAt(0)->Name, "in");
    EXPECT_EQ(q.collectionAt(1)->Name, "gz_post");  // three characters dropped, the dot cleaned away
    // The download folder is DownloadDir joined with the collection name.
    EXPECT_EQ(q.collectionAt(1)->DownloadFolder, "/dl/gz_post");
    EXPECT_EQ(q.collectionAt(0)->Status, CollectionPaused);
    LogQueue::instance().takeAll();
}

TEST(NzbImportFiles, RarWithoutNzbEntriesGivesNothingAndStays) {
    const fs::path shared = test::sharedDir();
    if (shared.empty()) FAIL() << "VEXLO_SHARED_DIR not set: no RAR fixtures";
    test::TempDir dir;
    fs::copy_file(shared / "testdata" / "rar" / "rar4-stored.rar", dir / "a.rar");
    TOptions o;
    o.DeleteNZBAfterImport = true;
    // The fixture RAR has no .nzb entries, so nothing is returned and it is kept despite
    // DeleteNZBAfterImport.
    EXPECT_TRUE(collectNzbImportFiles({dir / "a.rar"}, false, o).empty());
    EXPECT_TRUE(fs::exists(dir / "a.rar"));
    LogQueue::instance().takeAll();
}
