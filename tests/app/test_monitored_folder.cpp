/*
 * Tests that MonitoredFolder::scan passes NZB files in a watched folder to the requestImport
 * callback. A plain .nzb is passed as it is. A zip archive is moved into the NZB folder and the
 * NZB inside it is requested. A file still open for writing is held back until its writer closes.
 * Repeated scans do not request a file twice, and with the delete flag set, a gzip archive moved
 * to the NZB folder is removed after its content is requested.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/MonitoredFolder.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {
// Minimal NZB with one file and one segment, written below under several names.
const char* kNzb = "<?xml version=\"1.0\"?><nzb><file subject=\"a\"><segments><segment number=\"1\" bytes=\"5\">m@x</segment></segments></file></nzb>";
}

TEST(MonitoredFolder, ImportsPlainAndZippedAndSkipsBusyFiles) {
    test::TempDir dir;
    const fs::path mon = dir / "mon", nzbDir = dir / "nzb";
    fs::create_directories(mon);
    fs::create_directories(nzbDir);
    test::writeFile(mon / "plain.nzb", kNzb);
    test::writeFile(dir / "inner.nzb", kNzb);
    // The archive is built with the external zip tool from inside dir, so it holds inner.nzb with
    // no folder prefix. The test stops here if zip is not available.
    ASSERT_EQ(test::runCommand("cd '" + dir.path().string() + "' && zip -q mon/packed.zip inner.nzb"), 0)
        << "zip command needed";
    test::writeFile(mon / "busy.nzb", kNzb);
    // An open append handle keeps busy.nzb in use, so the first two scans leave it alone.
    int writer = ::open((mon / "busy.nzb").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);

    MonitoredFolder m;
    std::vector<fs::path> requested;
    m.requestImport = [&](const fs::path& p) { requested.push_back(p); };
    m.scan(mon, nzbDir, false);

    EXPECT_TRUE(fs::exists(nzbDir / "packed.zip"));
    EXPECT_FALSE(fs::exists(mon / "packed.zip"));
    // The NZB taken out of packed.zip comes first, then plain.nzb; busy.nzb is not yet among them.
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[0].filename(), "inner.nzb");
    EXPECT_EQ(requested[1].filename(), "plain.nzb");

    // A second tick before the import moved them does not hand them over again.
    m.scan(mon, nzbDir, false);
    EXPECT_EQ(requested.size(), 2u);

    ::close(writer);
    // Once the writer is closed, busy.nzb is free and becomes the third request.
    m.scan(mon, nzbDir, false);
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(requested[2].filename(), "busy.nzb");
}

TEST(MonitoredFolder, DeleteAfterImportRemovesMovedArchive) {
    test::TempDir dir;
    const fs::path mon = dir / "mon", nzbDir = dir / "nzb";
    fs::create_directories(mon);
    fs::create_directories(nzbDir);
    test::writeFile(mon / "x.nzb.tmpname", kNzb);
    // The detour through x.nzb.tmpname leaves only x.nzb.gz in the folder, compressed in place by
    // gzip.
    ASSERT_EQ(test::runCommand("cd '" + mon.string() + "' && cp x.nzb.tmpname x.nzb && gzip -q x.nzb && rm x.nzb.tmpname"), 0);
    MonitoredFolder m;
    int n = 0;
    m.requestImport = [&](const fs::path&) { ++n; };
    // Passing true asks for the archive to be deleted after import, so x.nzb.gz must be gone while
    // its NZB is still requested once.
    m.scan(mon, nzbDir, true);
    EXPECT_FALSE(fs::exists(nzbDir / "x.nzb.gz"));
    EXPECT_EQ(n, 1);
}
