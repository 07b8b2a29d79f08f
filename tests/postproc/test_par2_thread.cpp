// The PAR2 thread end to end: sets made by par2 c, repair by par2 r, extraction of
// RAR fixtures, volume unpausing in a real queue, the cache across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/Log.h"
#include "codec/par2/Par2Cache.h"
#include "codec/par2/Par2Names.h"
#include "config/Options.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2Tool.h"
#include "queue/Queue.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::TempDir;

namespace {

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (auto& n : LogQueue::instance().takeAll()) lines.push_back(n.text);
    return lines;
}

// Matches on the end of each line, so the checks need not know the prefix a log line carries
// before its text.
bool hasLine(const std::vector<std::string>& lines, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return endsWith(l, end); });
}

std::string joined(const std::vector<std::string>& lines) { return join(lines, "\n"); }

// A decoded file as the decoder hands it on.
Par2Job decoded(const fs::path& p, const std::string& key, bool complete, bool unrar = false) {
    Par2Job j;
    j.path = p.string();
    // The MD5 of the whole file as it is on disk when the job is made; tests that damage a file
    // later hand over the damaged file's MD5.
    j.md5 = test::md5Of(test::readFile(p));
    j.key = key;
    j.collectionComplete = complete;
    // The unrar flag chooses between marking and unmarking the set for extraction; every job here
    // also carries the collection name "post".
    j.unrarChoice = unrar ? UnrarMark : UnrarUnmark;
    j.collectionName = "post";
    return j;
}

// A collection of the queue with the given paused files (1000 bytes each).
QueueEntry* pausedCollection(Queue& queue, const std::string& id, const std::vector<std::string>& names,
                             std::vector<QueueEntry*>& files) {
    // Each file gets one waiting segment and 1000 bytes, and the collection and queue totals grow
    // by the same amount before the file is paused; the unpausing test then expects
    // QueueRemainingBytes of 2000 once two such volumes are unpaused.
    auto coll = std::make_unique<QueueEntry>();
    coll->Id = id;
    coll->Name = "post";
    QueueEntry* c = queue.insertCollection(std::move(coll));
    for (const auto& name : names) {
        auto f = std::make_unique<QueueEntry>();
        // The name is quoted and followed by yEnc, as an article subject carries it, so a volume
        // name such as set.vol01+02.par2 has to be found inside it.
        f->Name = "\"" + name + "\" yEnc";
        f->initSegments(1);
        f->SegmentStates[0] = SegWaiting;
        f->FileBytes = 1000;
        f->Status = FileQueued;
        c->TotalBytes += 1000;
        c->RemainingBytes += 1000;
        queue.QueueRemainingBytes += 1000;
        files.push_back(queue.insertFile(c, std::move(f)));
        queue.pauseFile(files.back());
    }
    return c;
}

// Replaces a file name inside the packets of a .par2 file (same length) and fixes the
// packet MD5s, as a crafted set would carry it.
std::string renameInPar2(std::string par2, const std::string& from, const std::string& to) {
    // Each match is handled in turn; searching again from at + 1 finds the next name, in the same
    // packet or a later one.
    for (std::size_t at = par2.find(from); at != std::string::npos; at = par2.find(from, at + 1)) {
        // The packet holding the name starts at the nearest earlier "PAR2\0PKT" magic; the
        // explicit length of 8 keeps the embedded zero byte in the string.
        const std::size_t packet = par2.rfind(std::string("PAR2\0PKT", 8), at);
        // Replacing in place needs from and to to be the same length: the packet length stored in
        // the header is not changed. For example, "abcdefghij.rar" and "../other/x.rar" are both
        // 14 characters.
        par2.replace(at, from.size(), to);
        std::uint64_t length = 0;
        // The packet length is read from offset 8 of the header and includes the 32-byte header
        // with magic, length and MD5.
        std::memcpy(&length, par2.data() + packet + 8, 8);
        // The packet MD5 covers everything from offset 32 to the end of the packet, so it must be
        // recomputed after the name changed, or the packet would be read as damaged.
        const auto md5 = test::md5Of(std::string_view(par2).substr(packet + 32, length - 32));
        std::memcpy(par2.data() + packet + 16, md5.data(), 16);
    }
    return par2;
}

// A random-looking name as obfuscated posts carry: 32 hex digits, no extension.
std::string obfuscated(const std::string& name) {
    // Hex of the 16-byte MD5 of the name, giving 32 lowercase digits that are the same for the
    // same name in every run, so a test can rebuild the random name to check log lines.
    const auto d = test::md5Of(name);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (auto b : d) {
        // High nibble first, then the low one: a byte 0xa7 becomes "a7".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

class Par2ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FAIL only ends SetUp; Par2UnrarTest checks HasFatalFailure after calling this.
        if (!test::haveProgram("par2")) FAIL() << "the par2 tool is not installed";
        // Drains lines from earlier tests so each test's log starts empty.
        LogQueue::instance().takeAll();
        options.PAR2cmdpath = "par2";
    }
    void start(Queue* queue = nullptr) {
        // A null queue means the thread has no queue entries to unpause; the cache file always
        // lives in this test's folder, so a restart reads what the previous thread saved there.
        thread = std::make_unique<TPar2thread>(options, view, queue, dir / "par2info.vex");
        thread->Start();
    }
    // Waits for the thread's WaitIdle, with the same limit used in every test; a timeout ends the
    // calling test function through ASSERT.
    void waitIdle() { ASSERT_TRUE(thread->WaitIdle(60000)); }
    // Tests with one set read its row here; nullptr when the view has no sets yet.
    Par2ViewRow* setRow() { return view.sets().empty() ? nullptr : view.sets()[0].get(); }

    TempDir dir;
    TOptions options;
    Par2View view;
    // Declared after options and view, so it is destroyed before the options, view and folder it
    // was built with.
    std::unique_ptr<TPar2thread> thread;
};

}  // namespace

TEST_F(Par2ThreadTest, IntactSetIsCompleteAndFileRowsAreGreen) {
    // 70000 bytes need 18 blocks of 4096 and 30000 bytes need 8, giving the 26 source blocks the
    // row must report, 100000 bytes in all.
    test::writeFile(dir / "a.bin", test::randomBytes(70000, 1));
    test::writeFile(dir / "b.bin", test::randomBytes(30000, 2));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c4 -n2", "a.bin b.bin"));
    start();
    // Data files before the .par2: the new set rechecks them from disk.
    thread->AddJob(decoded(dir / "a.bin", "coll", false));
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    // The decoder's hand-over.
    thread->decodedFile(decoded(dir / "b.bin", "coll", true));
    waitIdle();
    ASSERT_EQ(view.sets().size(), 1u);
    Par2ViewRow* row = setRow();
    EXPECT_EQ(row->status, SetComplete);
    EXPECT_EQ(row->name, "set.par2");
    // blocksB is the count of source blocks, 18 + 8 = 26, not counting the 4 recovery blocks.
    EXPECT_EQ(row->blocksB, 18 + 8);
    EXPECT_EQ(row->size, 100000);
    // The blocks column shows blocksA over blocksB, so the expected text is built from the row's
    // own blocksA.
    EXPECT_EQ(Par2View::columnText(*row, ColBlocks), std::to_string(row->blocksA) + "/26");
    EXPECT_NE(row->info.find("2 files, 4096 bytes block size, "), std::string::npos);
    for (const auto& c : row->children) {
        if (c->kind == Par2ViewRow::FileRow) {
            EXPECT_EQ(c->status, 2) << c->name;
        }
    }
    // Besides the two data files, -n2 made two recovery volumes, and each becomes a child row.
    EXPECT_EQ(row->children.size(), 2u + 2u);  // two files, two volumes
    EXPECT_TRUE(thread->Idle());
}

// The decoder leaves the MD5 out (16 "a"s) when no .par2 file was in the folder yet: such a
// file is scanned against the sets of its collection instead of matched by MD5.
TEST_F(Par2ThreadTest, DecodedFileWithoutMd5IsScannedAgainstItsCollectionsSet) {
    // The data file is moved out before the thread starts, so the set's first check finds it
    // missing and the set stays incomplete.
    test::writeFile(dir / "a.bin", test::randomBytes(70000, 4));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c2 -n1", "a.bin"));
    fs::create_directories(dir / "away");
    fs::rename(dir / "a.bin", dir / "away" / "a.bin");
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    waitIdle();
    ASSERT_NE(setRow(), nullptr);
    EXPECT_NE(setRow()->status, SetComplete);
    fs::rename(dir / "away" / "a.bin", dir / "a.bin");
    Par2Job noMd5 = decoded(dir / "a.bin", "coll", true);
    // Clearing the MD5 copies what the decoder hands on when it has no set to compare against, so
    // the thread must read the file against the collection's set instead.
    noMd5.md5.reset();
    thread->decodedFile(noMd5);
    waitIdle();
    EXPECT_EQ(setRow()->status, SetComplete);
    for (const auto& c : setRow()->children)
        if (c->kind == Par2ViewRow::FileRow) EXPECT_EQ(c->status, 2) << c->name;
}

TEST_F(Par2ThreadTest, DamagedDataIsRepairedByTheToolAndRecheckedComplete) {
    // 100000 bytes in blocks of 4096 are 25 blocks; 6 recovery blocks spread over 2 volumes.
    const std::string original = test::randomBytes(100000, 3);
    test::writeFile(dir / "a.bin", original);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c6 -n2", "a.bin"));
    std::string broken = original;
    // Bytes 8192 to 11191 all lie in the third block (8192 to 12287), so only one block is
    // damaged.
    for (int i = 0; i < 3000; ++i) broken[8192 + i] ^= 0x5A;  // one block
    test::writeFile(dir / "a.bin", broken);
    // A file named like a numbered backup; the cleanup after a repair is expected to remove it.
    test::writeFile(dir / "stale.1", "old backup");
    std::vector<int> repairPercents;
    // Records the progress each time a row in the repairing phase changes, so the test can check
    // the last reported value.
    view.onChanged = [&](const Par2ViewRow* r) {
        if (r && r->phase == PhaseRepairing) repairPercents.push_back(r->progress);
    };
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (ClassifyPar2Name(e.path().string()) == Par2VolumeFile) thread->AddJob(decoded(e.path(), "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", true));
    waitIdle();
    auto lines = logLines();
    const std::string quotedPath = "\"" + (dir / "set.par2").string() + "\"";
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] Repairing set.par2")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, quotedPath + " Par2 repair started"));
    EXPECT_TRUE(hasLine(lines, quotedPath + " Par2 repair successful")) << joined(lines);
    EXPECT_EQ(test::readFile(dir / "a.bin"), original);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetComplete);
    EXPECT_EQ(setRow()->phase, PhaseRepairOk);
    // Progress came from the tool's "Repairing: " lines.
    ASSERT_FALSE(repairPercents.empty());
    EXPECT_EQ(repairPercents.back(), 100);
    // Cleanup after repair: backups and volumes are gone, the index file stays.
    EXPECT_FALSE(fs::exists(dir / "stale.1"));
    // a.bin.1 is the backup name the repair tool would leave; the cleanup is expected to remove it
    // as well.
    EXPECT_FALSE(fs::exists(dir / "a.bin.1"));
    EXPECT_TRUE(fs::exists(dir / "set.par2"));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(ClassifyPar2Name(e.path().string()), Par2VolumeFile) << e.path();
}

TEST_F(Par2ThreadTest, RepairFailureKeepsTheSetAndLogsTheToolOutput) {
    test::writeFile(dir / "a.bin", test::randomBytes(40000, 4));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c2 -n1", "a.bin"));
    std::string broken = test::readFile(dir / "a.bin");
    // Flipping one bit is enough damage to make the real tool's check fail, so the set needs a
    // repair.
    broken[100] ^= 1;
    test::writeFile(dir / "a.bin", broken);
    // A tool that runs but never says "Repair complete.".
    test::writeFile(dir / "fakepar2", "#!/bin/sh\necho \"Repairing: 42.5%\"\necho Repair failed.\n");
    // owner_all gives the owner execute rights, without which the script could not be started.
    fs::permissions(dir / "fakepar2", fs::perms::owner_all);
    options.PAR2cmdpath = (dir / "fakepar2").string();
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / "set.vol0+2.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", true));
    waitIdle();
    auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, "\"" + (dir / "set.par2").string() + "\" Par2 repair failed")) << joined(lines);
    // The tool's own output lines are copied into the log.
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] Repair failed."));
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetRepairFailed);
    EXPECT_EQ(setRow()->phase, PhaseRepairFailed);
    EXPECT_EQ(Par2View::columnText(*setRow(), ColProgress), "Repair failed");

    // A missing tool fails the same way, with the reason.
    options.PAR2cmdpath = (dir / "no-such-par2").string();
    // Stopping before replacing the view means no thread is still using the old one when it is
    // assigned.
    thread->Stop();
    view = Par2View();
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / "set.vol0+2.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", true));
    waitIdle();
    lines = logLines();
    // The missing tool is reported by path before any repair can run.
    EXPECT_TRUE(hasLine(lines, "Could not find file " + (dir / "no-such-par2").string())) << joined(lines);
}

TEST_F(Par2ThreadTest, NotEnoughBlocksUnpausesJustEnoughVolumes) {
    // 10 blocks of which 5 get damaged; the queue holds paused volumes of 1, 2, 4 and 8 blocks.
    std::string data = test::randomBytes(4096 * 10, 5);
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c1", "a.bin"));
    // Removing the only recovery volume leaves 0 blocks on disk, so all repair blocks must come
    // from the queue.
    fs::remove(dir / "set.vol0+1.par2");  // no recovery block on disk
    // One byte is changed in each of blocks 1, 3, 5, 7 and 9: 5 blocks are damaged.
    for (int b : {1, 3, 5, 7, 9}) data[4096 * b + 10] ^= 1;
    test::writeFile(dir / "a.bin", data);

    Queue queue;
    std::vector<QueueEntry*> files;
    // The volume names carry 1, 2, 4 and 8 recovery blocks, 15 in all; other.bin is no volume and
    // must stay paused.
    QueueEntry* c = pausedCollection(queue, "0123456789abcdef0123456789abcdef",
                                     {"set.vol00+01.par2", "set.vol01+02.par2", "set.vol03+04.par2", "set.vol07+08.par2",
                                      "other.bin"},
                                     files);
    start(&queue);
    thread->AddJob(decoded(dir / "set.par2", c->Id, false));
    thread->AddJob(decoded(dir / "a.bin", c->Id, true));
    waitIdle();
    auto lines = logLines();
    // Needing 5 of 15, the volumes of 1 and 4 blocks make exactly 5; the 2 and 8 volumes stay
    // paused.
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 needs 5 more blocks, 15 available")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 unpaused 5 blocks")) << joined(lines);
    EXPECT_EQ(files[0]->Status, FileQueued);   // 1
    EXPECT_EQ(files[1]->Status, FilePaused);   // 2
    EXPECT_EQ(files[2]->Status, FileQueued);   // 4
    EXPECT_EQ(files[3]->Status, FilePaused);   // 8
    EXPECT_EQ(files[4]->Status, FilePaused);
    // Only the two unpaused 1000-byte volumes are counted in the queue's remaining bytes again.
    EXPECT_EQ(queue.QueueRemainingBytes, 2000);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetNotEnough);

    // Needing more than the queue holds: only the report line.
    queue.pauseFile(files[0]);
    queue.pauseFile(files[2]);
    // Moving the 8-block volume out of the paused ones leaves volumes of 1, 2 and 4 paused, 7
    // blocks available.
    queue.unpauseFile(files[3]);  // 8 leaves the paused ones: 1 + 2 + 4 = 7
    // Blocks 0, 2, 4, 6 and 8 are flipped as well, so b.bin differs from a.bin in all 10 blocks;
    // b.bin was not in the set made from a.bin.
    for (int b : {0, 2, 4, 6, 8}) data[4096 * b + 10] ^= 1;
    test::writeFile(dir / "b.bin", data);
    // b.bin is handed over as a new last file with the collection check, so the set is checked
    // again with the same 5 blocks missing.
    thread->AddJob(decoded(dir / "b.bin", c->Id, true));
    waitIdle();
    lines = logLines();
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 needs 5 more blocks, 7 available")) << joined(lines);
    // Of the 7 paused blocks, the volumes of 1 and 4 again make exactly 5.
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 unpaused 5 blocks")) << joined(lines);
}

TEST_F(Par2ThreadTest, NeedingMoreThanAvailableUnpausesNothing) {
    // 30720 bytes are 30 blocks of 1024, of which the loop below damages the first 20.
    std::string data = test::randomBytes(1024 * 30, 6);
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c1", "a.bin"));
    fs::remove(dir / "set.vol0+1.par2");
    for (int b = 0; b < 20; ++b) data[1024 * b] ^= 1;
    test::writeFile(dir / "a.bin", data);
    Queue queue;
    auto coll = std::make_unique<QueueEntry>();
    coll->Id = "fedcba9876543210fedcba9876543210";
    QueueEntry* c = queue.insertCollection(std::move(coll));
    auto f = std::make_unique<QueueEntry>();
    // A single paused volume whose name carries 12 blocks, fewer than the 20 needed.
    f->Name = "set.vol00+12.par2";
    f->initSegments(1);
    f->SegmentStates[0] = SegWaiting;
    f->FileBytes = 10;
    f->Status = FileQueued;
    // Chained assignment sets collection and queue totals to the one file's 10 bytes before
    // pausing it.
    c->TotalBytes = c->RemainingBytes = queue.QueueRemainingBytes = 10;
    QueueEntry* vol = queue.insertFile(c, std::move(f));
    queue.pauseFile(vol);
    start(&queue);
    thread->AddJob(decoded(dir / "set.par2", c->Id, false));
    thread->AddJob(decoded(dir / "a.bin", c->Id, true));
    waitIdle();
    auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 needs 20 more blocks, 12 available")) << joined(lines);
    // When the paused volumes cannot cover the need, nothing is unpaused and no unpaused line is
    // logged.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("unpaused") != std::string::npos; }));
    EXPECT_EQ(vol->Status, FilePaused);
    EXPECT_EQ(setRow()->status, SetNotEnough);
}

TEST_F(Par2ThreadTest, DamagedIndexFileIsTriedAsDataAndVolumeAfterCompleteChangesNothingElse) {
    test::writeFile(dir / "a.bin", test::randomBytes(20000, 7));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c2 -n2", "a.bin"));
    std::string index = test::readFile(dir / "set.par2");
    // Flipping one bit inside the index file spoils a packet; the copy under another name must not
    // produce a set.
    index[90] ^= 1;
    test::writeFile(dir / "broken.par2", index);
    start();
    thread->AddJob(decoded(dir / "broken.par2", "coll", false));
    waitIdle();
    // The damaged file yields no set, yet the thread must stay idle and go on to later jobs.
    EXPECT_TRUE(view.sets().empty());
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", false));
    waitIdle();
    ASSERT_EQ(view.sets().size(), 1u);
    EXPECT_EQ(setRow()->status, SetComplete);
    // The new set rechecked its volumes; a repeated volume adds nothing.
    const int blocks = setRow()->blocksA;
    thread->AddJob(decoded(dir / "set.vol0+1.par2", "coll", false));
    waitIdle();
    EXPECT_EQ(setRow()->blocksA, blocks);
    EXPECT_EQ(setRow()->status, SetComplete);
}

TEST_F(Par2ThreadTest, CacheSurvivesARestartWithRecheck) {
    // 20000 bytes in blocks of 1024 are 20 blocks; with 2 recovery blocks the row later shows 22.
    test::writeFile(dir / "a.bin", test::randomBytes(20000, 8));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c2 -n1", "a.bin"));
    start();
    Par2Job j = decoded(dir / "set.par2", "coll", false);
    // password and unrarFolder are set on the job so the test can see which of them come back from
    // the cache after the restart.
    j.password = "pw";
    j.unrarFolder = "/x/";
    thread->AddJob(j);
    // The same job is reused for the data file, so it carries the same key, password and unrar
    // folder.
    j.path = (dir / "a.bin").string();
    thread->AddJob(j);
    waitIdle();
    ASSERT_EQ(setRow()->status, SetComplete);
    // The thread is stopped before saving, so the cache is written while no job changes the sets.
    thread->Stop();
    thread->SaveCache();
    ASSERT_TRUE(fs::exists(dir / "par2info.vex"));

    // With rechecking at start on, the restored set is checked against the files again and found
    // complete.
    options.RecheckPAR2AfterStart = true;
    // A fresh view, so every row after the restart comes from the cache.
    view = Par2View();
    start();
    waitIdle();
    ASSERT_EQ(view.sets().size(), 1u);
    EXPECT_EQ(setRow()->status, SetComplete);  // found again by the rechecks
    EXPECT_EQ(setRow()->blocksA, 20 + 2);
    EXPECT_EQ(setRow()->password, "pw");
    EXPECT_EQ(Par2View::columnText(*setRow(), ColUnrar), "");  // unrar state 0

    // Delete once, even when asked twice; with no rows left the cache goes.
    thread->RequestDelete(setRow());
    EXPECT_TRUE(setRow()->busy());
    thread->RequestDelete(setRow());
    waitIdle();
    EXPECT_TRUE(view.sets().empty());
    thread->Stop();
    thread->SaveCache();
    // With no set rows left, saving removes the cache file instead of writing an empty one.
    EXPECT_FALSE(fs::exists(dir / "par2info.vex"));
}

// The small NFO is decoded before the .par2 file, the last file carries the collection
// check: the NFO's block must count before that check, so no volume is fetched. With its
// MD5 known it is matched when the set comes; without, the check waits for the rechecks.
TEST_F(Par2ThreadTest, FileDecodedBeforeItsSetCountsBeforeTheCollectionCheck) {
    Queue queue;
    start(&queue);
    // The same scenario runs with the NFO's MD5 known and cleared, each in its own folder and
    // collection, on one thread and queue.
    for (const bool md5Known : {true, false}) {
        const fs::path d = dir / (md5Known ? "known" : "unknown");
        fs::create_directories(d);
        // 300 bytes fit in one block of 4096; a.bin adds 8 blocks, so the set has 9 source blocks.
        test::writeFile(d / "post.nfo", test::randomBytes(300, md5Known ? 11 : 12));
        test::writeFile(d / "a.bin", test::randomBytes(4096 * 8, md5Known ? 13 : 14));
        ASSERT_TRUE(test::par2Create(d, "-s4096 -c3", "post.nfo a.bin"));
        for (const auto& e : fs::directory_iterator(d))
            if (ClassifyPar2Name(e.path().string()) == Par2VolumeFile) fs::remove(e.path());
        std::vector<QueueEntry*> volumes;
        // A different key per pass keeps the two collections apart in the same queue.
        const std::string id = md5Known ? std::string(32, '1') : std::string(32, '2');
        pausedCollection(queue, id, {"set.vol00+01.par2", "set.vol01+02.par2"}, volumes);

        Par2Job nfo = decoded(d / "post.nfo", id, false);
        if (!md5Known) nfo.md5.reset();
        thread->AddJob(nfo);
        thread->AddJob(decoded(d / "set.par2", id, false));
        thread->AddJob(decoded(d / "a.bin", id, true));
        waitIdle();
        const auto lines = logLines();
        // No "needs" line means the NFO's block was counted before the collection check ran.
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(" needs ") != std::string::npos;
        })) << md5Known << "\n" << joined(lines);
        for (QueueEntry* v : volumes) EXPECT_EQ(v->Status, FilePaused) << md5Known << " " << v->Name;
        ASSERT_FALSE(view.sets().empty());
        EXPECT_EQ(view.sets().back()->status, SetComplete) << md5Known;
    }
}

// A set first read from a volume (x.vol0+1.par2) still finds its volumes in the queue by
// the index name.
TEST_F(Par2ThreadTest, SetReadFromAVolumeUnpausesItsVolumes) {
    // 10 blocks of 4096; -c1 -n1 gives one recovery volume holding a single block.
    std::string data = test::randomBytes(4096 * 10, 15);
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c1 -n1", "a.bin"));
    ASSERT_TRUE(fs::exists(dir / "set.vol0+1.par2"));
    // Without the index file, the set can only be read from the volume.
    fs::remove(dir / "set.par2");
    // Two damaged blocks against the one recovery block on disk leave 1 more needed.
    for (int b : {2, 6}) data[4096 * b + 1] ^= 1;
    test::writeFile(dir / "a.bin", data);
    Queue queue;
    std::vector<QueueEntry*> volumes;
    const std::string id(32, '3');
    // The paused volumes carry 2 and 4 blocks, 6 available; unpausing the 2-block one covers the 1
    // missing block.
    pausedCollection(queue, id, {"set.vol01+02.par2", "set.vol03+04.par2"}, volumes);
    start(&queue);
    thread->AddJob(decoded(dir / "set.vol0+1.par2", id, false));
    thread->AddJob(decoded(dir / "a.bin", id, true));
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, " needs 1 more blocks, 6 available")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " unpaused 2 blocks")) << joined(lines);
    EXPECT_EQ(volumes[0]->Status, FileQueued);
    EXPECT_EQ(volumes[1]->Status, FilePaused);
}

// The options are read per job: repairing switched off after the thread was made (as the
// check for the par2 tool at start does) is not attempted.
// A kill after a final rename but before the queue save has a file decoded again under a
// free name; the set may then be known by such a second copy of a volume. The start-up
// recheck of the unfinished set must count the recovery blocks of that copy and of the
// set's files under their own names, or the set never looks repairable again.
TEST_F(Par2ThreadTest, UnfinishedSetNamedAfterASecondCopyIsRepairedAfterARestart) {
    // 20000 bytes are 20 blocks of 1024, with 2 recovery blocks in set.vol0+2.par2.
    const std::string original = test::randomBytes(20000, 9);
    test::writeFile(dir / "a.bin", original);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c2 -n1", "a.bin"));
    ASSERT_TRUE(fs::exists(dir / "set.vol0+2.par2"));
    // A second copy of the volume under a free name; the set is first read from this copy.
    fs::copy_file(dir / "set.vol0+2.par2", dir / "set.vol0+2.par2x.par2");
    std::string damaged = original;
    // Bytes 1024 to 3071 are zeroed, which is exactly blocks 1 and 2: two damaged, two recovery
    // blocks on disk.
    std::fill(damaged.begin() + 1024, damaged.begin() + 3072, '\0');  // two blocks
    test::writeFile(dir / "a.bin", damaged);

    // With repairing off the set stays repairable but unfinished, and SavePAR2info makes the stop
    // write it to the cache.
    options.PAR2Repairing = false;
    options.SavePAR2info = true;
    start();
    thread->AddJob(decoded(dir / "set.vol0+2.par2x.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", false));
    waitIdle();
    ASSERT_EQ(view.sets().size(), 1u);
    ASSERT_EQ(setRow()->status, SetRepairable) << joined(logLines());
    thread->Stop();
    thread->SaveCache();
    ASSERT_TRUE(fs::exists(dir / "par2info.vex"));

    options.PAR2Repairing = true;
    // Rechecking at start is off, so the repair after the restart comes from the unfinished set in
    // the cache.
    options.RecheckPAR2AfterStart = false;
    view = Par2View();
    start();
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, "Par2 repair successful")) << joined(lines);
    EXPECT_TRUE(test::readFile(dir / "a.bin") == original) << joined(lines);
}

// A repair cut short by a kill leaves the tool's backup of the damaged file beside a
// partly written one; after a restart the backup's blocks make the set repairable.
TEST_F(Par2ThreadTest, RepairCutShortIsDoneAgainFromTheBackupAfterARestart) {
    const std::string original = test::randomBytes(20000, 10);
    test::writeFile(dir / "a.bin", original);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c2 -n1", "a.bin"));
    std::string damaged = original;
    std::fill(damaged.begin() + 1024, damaged.begin() + 3072, '\0');  // two blocks
    // The backup holds the data with two blocks zeroed, while a.bin is all zero as if written only
    // in part.
    test::writeFile(dir / "a.bin.1", damaged);
    test::writeFile(dir / "a.bin", std::string(original.size(), '\0'));  // written in part

    options.PAR2Repairing = false;
    options.SavePAR2info = true;
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", false));
    waitIdle();
    ASSERT_EQ(view.sets().size(), 1u);
    // a.bin alone has all 20 blocks damaged against 2 recovery blocks, so before the restart the
    // set is short of blocks.
    ASSERT_EQ(setRow()->status, SetNotEnough) << joined(logLines());
    thread->Stop();
    thread->SaveCache();
    ASSERT_TRUE(fs::exists(dir / "par2info.vex"));

    options.PAR2Repairing = true;
    options.RecheckPAR2AfterStart = false;
    view = Par2View();
    start();
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, "Par2 repair successful")) << joined(lines);
    // The restarted thread must count the 18 good blocks of a.bin.1 for a.bin, so the set becomes
    // repairable.
    EXPECT_TRUE(test::readFile(dir / "a.bin") == original) << joined(lines);
}

// A kill after the set's files were handed on but before the set was saved: the last
// file of the collection comes with no set known, and the set is found in its folder.
TEST_F(Par2ThreadTest, LastFileWithNoSetKnownFindsTheSetInItsFolderAndRepairs) {
    const std::string original = test::randomBytes(20000, 11);
    test::writeFile(dir / "a.bin", original);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c2 -n1", "a.bin"));
    std::string damaged = original;
    std::fill(damaged.begin() + 1024, damaged.begin() + 3072, '\0');  // two blocks
    test::writeFile(dir / "a.bin", damaged);
    start();
    // Only the last file is handed over, carrying the collection check; no .par2 file was ever
    // passed to this thread.
    thread->AddJob(decoded(dir / "a.bin", "coll", true));
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, "Par2 repair successful")) << joined(lines);
    EXPECT_TRUE(test::readFile(dir / "a.bin") == original) << joined(lines);
}

// The last file's check lets its file leave the queue only once par2info.vex holds the
// collection's sets, unfinished: a kill right then still repairs the post at the next
// start, from that cache alone. With the set known before, or found in the folder.
TEST_F(Par2ThreadTest, CheckReleasesItsFileOnlyOnceTheSetIsSaved) {
    // Set once for both passes, so the .par2 files stay on disk for the restart after each repair.
    options.CleanupAfterPAR2Repairing = false;  // the restart needs the .par2 files a kill leaves
    for (const bool setKnown : {true, false}) {
        SCOPED_TRACE(setKnown ? "set known" : "set found in the folder");
        TempDir work;
        const std::string original = test::randomBytes(20000, 12);
        test::writeFile(work / "a.bin", original);
        ASSERT_TRUE(test::par2Create(work.path(), "-s1024 -c2 -n1", "a.bin"));
        std::string damaged = original;
        // Bytes 2048 to 4095 are blocks 2 and 3: two damaged against two recovery blocks.
        std::fill(damaged.begin() + 2048, damaged.begin() + 4096, '\0');
        test::writeFile(work / "a.bin", damaged);
        const fs::path cache = dir / "par2info.vex", atRelease = dir / "at-release.vex";
        // Removed so the cache the callback sees can only have been written during this pass.
        fs::remove(cache);
        start();
        if (setKnown) thread->AddJob(decoded(work / "set.par2", "coll", false));
        Par2Job last = decoded(work / "a.bin", "coll", true);
        int released = 0;
        // The callback checks that the cache exists when it runs and that the file is still
        // damaged, then keeps a copy of the cache as it stood at the release.
        last.whenSaved = [&] {
            ++released;
            ASSERT_TRUE(fs::exists(cache));
            fs::copy_file(cache, atRelease, fs::copy_options::overwrite_existing);
            EXPECT_EQ(test::readFile(work / "a.bin"), damaged);  // before the repair
        };
        thread->decodedFile(last);
        waitIdle();
        thread->Stop();
        // Exactly one release per collection check.
        EXPECT_EQ(released, 1);
        auto lines = logLines();
        ASSERT_TRUE(hasLine(lines, "Par2 repair successful")) << joined(lines);
        const auto saved = ReadPar2Cache(atRelease);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]->collectionKey, "coll");
        // The cache taken at the release holds the collection's set before its repair finished.
        EXPECT_NE(saved[0]->ClassifySet(), SetComplete);

        // Killed at the release: the damaged file and that cache.
        test::writeFile(work / "a.bin", damaged);
        // Rebuilds the state a kill at the release would leave: the damaged file and the cache
        // copied in the callback.
        fs::copy_file(atRelease, cache, fs::copy_options::overwrite_existing);
        view = Par2View();
        start();
        waitIdle();
        thread->Stop();
        lines = logLines();
        EXPECT_TRUE(hasLine(lines, "Par2 repair successful")) << joined(lines);
        EXPECT_TRUE(test::readFile(work / "a.bin") == original) << joined(lines);
        // A fresh view for the next pass, which makes its own folder and removes the cache first.
        view = Par2View();
    }
}

TEST_F(Par2ThreadTest, CheckWithSavingOffReleasesItsFileWithoutACache) {
    // With saving off there is no cache to wait for; the release must still come, once.
    options.SavePAR2info = false;
    test::writeFile(dir / "a.bin", test::randomBytes(5000, 13));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s1024 -c1 -n1", "a.bin"));
    start();
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    // Builds the collection check from the decoded job and the folder path, as the queue side
    // would hand it on.
    Par2Job last = Par2Job::collectionCheck(decoded(dir / "a.bin", "coll", true), dir.path().string());
    int released = 0;
    last.whenSaved = [&] { ++released; };
    thread->decodedFile(last);
    waitIdle();
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(fs::exists(dir / "par2info.vex"));
}

TEST_F(Par2ThreadTest, OptionsChangedAfterTheStartApplyToTheNextJob) {
    // 24576 bytes are 6 blocks of 4096; one bit flipped below damages one block against 2 recovery
    // blocks.
    std::string data = test::randomBytes(4096 * 6, 16);
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c2 -n1", "a.bin"));
    data[100] ^= 1;
    test::writeFile(dir / "a.bin", data);
    start();
    waitIdle();
    options.PAR2cmdpath = (dir / "no-such-par2").string();
    std::string message;
    // CheckPar2Tool fails on the missing path and switches PAR2Repairing off in the options the
    // running thread was built with.
    ASSERT_FALSE(CheckPar2Tool(options, message));
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / "set.vol0+2.par2", "coll", false));
    thread->AddJob(decoded(dir / "a.bin", "coll", true));
    waitIdle();
    const auto lines = logLines();
    EXPECT_FALSE(hasLine(lines, " [PAR2&Unrar] Repairing set.par2")) << joined(lines);
    ASSERT_NE(setRow(), nullptr);
    // The set stays repairable: the thread reads the changed option and starts no repair.
    EXPECT_EQ(setRow()->status, SetRepairable);
}

// An obfuscated post: the set's descriptions give the files their names back (by size and
// the MD5 of their first 16 KiB), whether a file came before the set or after it; a file
// of the description's name is never replaced.
TEST_F(Par2ThreadTest, ObfuscatedFilesTakeTheirNamesFromTheSet) {
    // File sizes are 70000, 9000 and 30000 bytes, so each can be told apart by its size.
    test::writeFile(dir / "a.bin", test::randomBytes(70000, 31));
    test::writeFile(dir / "b.bin", test::randomBytes(9000, 32));
    test::writeFile(dir / "c.bin", test::randomBytes(30000, 33));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c2 -n1", "a.bin b.bin c.bin"));
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) fs::rename(dir / n, dir / obfuscated(n));
    const std::string mine = "my own c.bin";
    // A file of the description's name c.bin already exists, so the random file holding c.bin's
    // data must not replace it.
    test::writeFile(dir / "c.bin", mine);
    start();
    // a.bin's random file comes before the set and the others after, so both orders of arrival are
    // covered.
    thread->AddJob(decoded(dir / obfuscated("a.bin"), "coll", false));
    thread->AddJob(decoded(dir / "set.par2", "coll", false));
    thread->AddJob(decoded(dir / obfuscated("b.bin"), "coll", false));
    thread->AddJob(decoded(dir / obfuscated("c.bin"), "coll", false));
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] Renamed " + obfuscated("a.bin") + " to a.bin")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] Renamed " + obfuscated("b.bin") + " to b.bin")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "Not renaming " + obfuscated("c.bin") + " to c.bin: that file exists")) << joined(lines);
    EXPECT_TRUE(fs::exists(dir / "a.bin"));
    EXPECT_TRUE(fs::exists(dir / "b.bin"));
    EXPECT_FALSE(fs::exists(dir / obfuscated("a.bin")));
    EXPECT_FALSE(fs::exists(dir / obfuscated("b.bin")));
    EXPECT_TRUE(fs::exists(dir / obfuscated("c.bin")));
    EXPECT_EQ(test::readFile(dir / "c.bin"), mine);
    ASSERT_NE(setRow(), nullptr);
    for (const auto& c : setRow()->children)
        if (c->kind == Par2ViewRow::FileRow && c->name != "c.bin") EXPECT_EQ(c->status, 2) << c->name;
}

TEST(Par2Tool, MissingToolSwitchesRepairingOff) {
    TOptions o;
    std::string message;
    // sh is taken only as a program that can be found, so the check passes and repairing stays on.
    o.PAR2cmdpath = "sh";
    EXPECT_TRUE(CheckPar2Tool(o, message));
    EXPECT_TRUE(o.PAR2Repairing);
    o.PAR2cmdpath = "/nonexistent/par2";
    EXPECT_FALSE(CheckPar2Tool(o, message));
    EXPECT_FALSE(o.PAR2Repairing);
    EXPECT_EQ(message, "File par2.exe could not be deployed. Repairing disabled.");
}

// ---- Extraction of RAR fixtures ----

class Par2UnrarTest : public Par2ThreadTest {
protected:
    void SetUp() override {
        Par2ThreadTest::SetUp();
        // Stops here if the base SetUp failed, e.g. when the par2 tool is missing.
        if (HasFatalFailure()) return;
        if (test::sharedDir().empty()) FAIL() << "no shared test data (VEXLO_SHARED_DIR): the RAR fixtures are missing";
        rarDir = test::sharedDir() / "testdata" / "rar";
    }
    // Copies the volumes of a fixture into the download folder under new names.
    std::string copyVolumes(const std::string& fixture, int count, const std::string& newBase, int digits) {
        std::string names;
        for (int i = 1; i <= count; ++i) {
            // Fixture parts carry two digits; the new names carry as many as digits asks for, e.g.
            // digits 4 and i 3 give show.part0003.rar.
            char from[16], to[16];
            std::snprintf(from, sizeof from, "%02d", i);
            std::snprintf(to, sizeof to, "%0*d", digits, i);
            const std::string name = newBase + ".part" + to + ".rar";
            fs::copy_file(rarDir / (fixture + ".part" + from + ".rar"), dir / "dl" / name);
            // Each name is added with a leading space, so the list can be passed straight on as
            // the file arguments for par2Create.
            names += " " + name;
        }
        return names;
    }
    fs::path rarDir;
};

TEST_F(Par2UnrarTest, DamagedVolumeIsRepairedThenExtractedAndCleanedUp) {
    fs::create_directories(dir / "dl");
    const std::string names = copyVolumes("rar4-multivolume-stored", 10, "movie", 2);
    test::writeFile(dir / "dl" / "movie.sfv", "x");
    test::writeFile(dir / "dl" / "movie.nfo", "info");
    test::writeFile(dir / "dl" / "keep.jpg", "jpg");
    // -r10 asks for recovery data of 10 percent, spread over 2 volumes.
    ASSERT_TRUE(test::par2Create(dir / "dl", "-s1024 -r10 -n2", names));
    std::string v3 = test::readFile(dir / "dl" / "movie.part03.rar");
    // 2000 bytes of the third volume are zeroed from byte 3000 on, spoiling two or three 1024-byte
    // blocks.
    for (int i = 0; i < 2000; ++i) v3[3000 + i] = 0;
    test::writeFile(dir / "dl" / "movie.part03.rar", v3);

    test::writeFile(dir / "dl" / "movie.md5", "x");
    options.DeleteUnraredFiles = true;
    options.DeleteSFVFiles = true;
    options.DeleteMD5Files = true;
    options.CreateDirArchiveName = true;
    // The masks choose files to move to the extraction folder: the test expects the .nfo moved and
    // the .jpg kept.
    options.MoveFilesToUnrarDir = "1*.nfo|0*.jpg";
    start();
    const std::string id = "00112233445566778899aabbccddeeff";
    auto job = [&](const fs::path& p, bool complete) {
        Par2Job j = decoded(p, id, complete, true);
        j.unrarFolder = (dir / "out").string();
        return j;
    };
    // The small index file first (as the queue moves it ahead), the rest in name order.
    std::vector<fs::path> all;
    for (const auto& e : fs::directory_iterator(dir / "dl")) all.push_back(e.path());
    std::sort(all.begin(), all.end(), [](const fs::path& a, const fs::path& b) {
        // false sorts before true, so set.par2 comes first and every other file follows in path
        // order.
        return std::make_pair(a.filename() != "set.par2", a) < std::make_pair(b.filename() != "set.par2", b);
    });
    // Only the last file of the sorted list carries the collection check.
    for (std::size_t i = 0; i < all.size(); ++i) thread->AddJob(job(all[i], i + 1 == all.size()));
    waitIdle();
    auto lines = logLines();
    const std::string first = "\"" + (dir / "dl" / "movie.part01.rar").string() + "\"";
    EXPECT_TRUE(hasLine(lines, " Par2 repair successful")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, first + " unrar started")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, first + " unrar finished")) << joined(lines);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->unrarState, UnrarDone);
    EXPECT_EQ(Par2View::columnText(*setRow(), ColUnrar), (dir / "out").string());
    // The extracted files, checked against the fixture's documented content size.
    const fs::path out = dir / "out" / "movie";  // a subfolder named after the archive
    EXPECT_EQ(fs::file_size(out / "LibarchiveAddingTest.html"), 20111u);
    EXPECT_EQ(fs::file_size(out / "testdir" / "testsubdir" / "LibarchiveAddingTest2.html"), 20111u);
    // Cleanup options: volumes deleted, .sfv deleted, the enabled mask moved, the other kept.
    EXPECT_FALSE(fs::exists(dir / "dl" / "movie.part01.rar"));
    EXPECT_FALSE(fs::exists(dir / "dl" / "movie.part10.rar"));
    EXPECT_FALSE(fs::exists(dir / "dl" / "movie.sfv"));
    EXPECT_FALSE(fs::exists(dir / "dl" / "movie.md5"));
    EXPECT_TRUE(fs::exists(out / "movie.nfo"));
    EXPECT_TRUE(fs::exists(dir / "dl" / "keep.jpg"));
    // Only one extraction started.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return endsWith(l, " unrar started"); }), 1);
}

TEST_F(Par2UnrarTest, FourDigitVolumeNamesAreOneSetAndExistingFilesAbortWithoutOverwrite) {
    fs::create_directories(dir / "dl");
    const std::string names = copyVolumes("rar4-multivolume-stored", 10, "show", 4);
    ASSERT_TRUE(test::par2Create(dir / "dl", "-s1024 -c2", names));
    // A testdir folder and a file of the archive's content name already sit in the download
    // folder, so extraction meets an existing file.
    fs::create_directories(dir / "dl" / "testdir");
    test::writeFile(dir / "dl" / "LibarchiveAddingTest.html", "mine");
    start();
    std::vector<fs::path> all;
    for (const auto& e : fs::directory_iterator(dir / "dl"))
        if (e.is_regular_file()) all.push_back(e.path());
    std::sort(all.begin(), all.end());
    // No job carries the collection check; the extraction is expected to start once all volumes
    // are known.
    for (const auto& p : all) thread->AddJob(decoded(p, "id4", false, true));
    waitIdle();
    auto lines = logLines();
    const std::string first = "\"" + (dir / "dl" / "show.part0001.rar").string() + "\"";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return endsWith(l, " unrar started"); }), 1)
        << joined(lines);
    EXPECT_TRUE(hasLine(lines, first + " unrar started"));
    EXPECT_TRUE(hasLine(lines, "LibarchiveAddingTest.html already exists - unraring aborted")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, first + " unrar failed"));
    EXPECT_EQ(test::readFile(dir / "dl" / "LibarchiveAddingTest.html"), "mine");
    EXPECT_EQ(setRow()->unrarState, UnrarFailed);
    // A failed extraction must leave the volumes in place.
    EXPECT_TRUE(fs::exists(dir / "dl" / "show.part0001.rar"));  // a failed unrar keeps its volumes

    // The unrar command with overwriting on succeeds.
    thread->Stop();
    options.OverwriteExistingFiles = true;
    options.DeleteEmptyFolder = true;  // the folder still holds files: it stays
    view = Par2View();
    start();
    // The jobs are handed over unmarked for unrar this time, so extraction only starts with the
    // command below.
    for (const auto& p : all) thread->AddJob(decoded(p, "id4", false, false));
    waitIdle();
    ASSERT_NE(setRow(), nullptr);
    // The command asks the thread to extract the set of the first row, now with overwriting on.
    thread->AddCommand(TPar2thread::CmdUnrar, setRow()->set);
    waitIdle();
    lines = logLines();
    EXPECT_TRUE(hasLine(lines, "LibarchiveAddingTest.html already exists - overwriting")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, first + " unrar finished")) << joined(lines);
    EXPECT_EQ(fs::file_size(dir / "dl" / "LibarchiveAddingTest.html"), 20111u);
    EXPECT_EQ(setRow()->unrarState, UnrarDone);
    // DeleteEmptyFolder must keep dl, since it still holds files.
    EXPECT_TRUE(fs::is_directory(dir / "dl"));
    EXPECT_TRUE(fs::exists(dir / "dl" / "show.part0001.rar"));  // kept: the option is off
}

// A file description that names "../other/x.rar" gets the cleaning of article names:
// nothing outside the set's folder is scanned, extracted or deleted.
TEST_F(Par2UnrarTest, NamesFromPackagesStayInTheSetsFolder) {
    fs::create_directories(dir / "set");
    fs::create_directories(dir / "other");
    // The file is copied under a 14-character name so that renameInPar2 can replace it with
    // "../other/x.rar" at the same length.
    fs::copy_file(rarDir / "rar4-stored.rar", dir / "set" / "abcdefghij.rar");
    ASSERT_TRUE(test::par2Create(dir / "set", "-s4096 -n1", "abcdefghij.rar"));
    // The data file is moved to where the crafted name points, so reaching it would mean leaving
    // the set's folder.
    fs::rename(dir / "set" / "abcdefghij.rar", dir / "other" / "x.rar");
    for (const auto& e : fs::directory_iterator(dir / "set"))
        test::writeFile(e.path(), renameInPar2(test::readFile(e.path()), "abcdefghij.rar", "../other/x.rar"));
    const std::string original = test::readFile(dir / "other" / "x.rar");
    options.DeleteUnraredFiles = true;
    options.CreateDirArchiveName = true;
    start();
    Par2Job j = decoded(dir / "set" / "set.par2", "coll", false, true);
    j.unrarFolder = (dir / "out").string();
    thread->AddJob(j);
    waitIdle();
    const auto lines = logLines();
    ASSERT_NE(setRow(), nullptr);
    ASSERT_FALSE(setRow()->children.empty());
    // The slashes are dropped from the name, leaving "..otherx.rar", a name inside the set's
    // folder.
    EXPECT_EQ(setRow()->children[0]->name, "..otherx.rar");
    EXPECT_TRUE(hasLine(lines, "File name \"../other/x.rar\" in set.par2 cleaned to \"..otherx.rar\"")) << joined(lines);
    EXPECT_NE(setRow()->status, SetComplete);
    EXPECT_EQ(test::readFile(dir / "other" / "x.rar"), original);
    // The other folder still holds only x.rar, unchanged.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "other"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(hasLine(lines, " unrar started")) << joined(lines);
}

// The collection's "never delete" choice holds for the extraction that follows a repair,
// which the rechecks of the repaired files start.
TEST_F(Par2UnrarTest, RepairedSetKeepsItsArchivesWhenTheCollectionSaysNever) {
    fs::create_directories(dir / "dl");
    const std::string names = copyVolumes("rar4-multivolume-stored", 10, "movie", 2);
    ASSERT_TRUE(test::par2Create(dir / "dl", "-s1024 -r10 -n2", names));
    std::string v3 = test::readFile(dir / "dl" / "movie.part03.rar");
    // 500 zeroed bytes from byte 3000 spoil one or two blocks, within the recovery data.
    for (int i = 0; i < 500; ++i) v3[3000 + i] = 0;
    test::writeFile(dir / "dl" / "movie.part03.rar", v3);
    options.DeleteUnraredFiles = true;
    start();
    std::vector<fs::path> all;
    for (const auto& e : fs::directory_iterator(dir / "dl")) all.push_back(e.path());
    std::sort(all.begin(), all.end(), [](const fs::path& a, const fs::path& b) {
        return std::make_pair(a.filename() != "set.par2", a) < std::make_pair(b.filename() != "set.par2", b);
    });
    for (std::size_t i = 0; i < all.size(); ++i) {
        Par2Job j = decoded(all[i], "never", i + 1 == all.size(), true);
        j.unrarFolder = (dir / "out").string();
        // DeleteNever on each job overrides DeleteUnraredFiles, so every volume must survive the
        // extraction that follows the repair.
        j.archiveDeletion = DeleteNever;
        thread->AddJob(j);
    }
    waitIdle();
    const auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, " Par2 repair successful")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "movie.part01.rar\" unrar finished")) << joined(lines);
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "movie.part%02d.rar", i);
        // All 10 volumes must still exist after the extraction.
        EXPECT_TRUE(fs::exists(dir / "dl" / name)) << name;
    }
}

// Obfuscated RAR volumes with a PAR2 set: renamed from the set, verified, extracted.
TEST_F(Par2UnrarTest, ObfuscatedVolumesAreRenamedThenExtracted) {
    fs::create_directories(dir / "dl");
    const std::string names = copyVolumes("rar4-multivolume-stored", 10, "movie", 2);
    ASSERT_TRUE(test::par2Create(dir / "dl", "-s1024 -c2 -n1", names));
    std::vector<fs::path> random;
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "movie.part%02d.rar", i);
        // Each volume gets the random name made from its real name, so the expected names can be
        // rebuilt.
        fs::rename(dir / "dl" / name, dir / "dl" / obfuscated(name));
        random.push_back(dir / "dl" / obfuscated(name));
    }
    start();
    auto job = [&](const fs::path& p, bool complete) {
        Par2Job j = decoded(p, "obf", complete, true);
        j.unrarFolder = (dir / "out").string();
        return j;
    };
    // The fifth volume comes before the set; the set must still give it its name back.
    thread->AddJob(job(random[4], false));  // before the set
    thread->AddJob(job(dir / "dl" / "set.par2", false));
    for (std::size_t i = 0; i < random.size(); ++i)
        if (i != 4) thread->AddJob(job(random[i], i + 1 == random.size()));
    waitIdle();
    const auto lines = logLines();
    // All 10 volumes are renamed from the set, including the one handed over before it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("] Renamed ") != std::string::npos; }), 10)
        << joined(lines);
    EXPECT_TRUE(hasLine(lines, "movie.part01.rar\" unrar finished")) << joined(lines);
    EXPECT_EQ(fs::file_size(dir / "out" / "LibarchiveAddingTest.html"), 20111u);
    EXPECT_EQ(fs::file_size(dir / "out" / "testdir" / "testsubdir" / "LibarchiveAddingTest2.html"), 20111u);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetComplete);
}

// A post without a PAR2 set whose RAR volumes carry random names: the volume numbers in
// their headers order them, they are named after the collection and extracted.
TEST_F(Par2UnrarTest, ObfuscatedVolumesWithoutASetAreOrderedByTheirHeaders) {
    fs::create_directories(dir / "dl");
    std::vector<fs::path> random;
    for (int i = 1; i <= 8; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "rar5-multiarchive.part%02d.rar", i);
        random.push_back(dir / "dl" / obfuscated(name));
        // The 8 volumes are copied under random names, so only their headers give their order.
        fs::copy_file(rarDir / name, random.back());
    }
    test::writeFile(dir / "dl" / "post.nfo", "about");
    start();
    for (std::size_t i = 0; i < random.size(); ++i) {
        // The collection name given to the jobs becomes the base of the new volume names.
        Par2Job j = decoded(random[i], "plain", i + 1 == random.size(), true);
        j.unrarFolder = (dir / "out").string();
        j.collectionName = "My Post";
        thread->AddJob(j);
    }
    waitIdle();
    const auto lines = logLines();
    for (int i = 1; i <= 8; ++i) {
        char from[64], to[32];
        std::snprintf(from, sizeof from, "rar5-multiarchive.part%02d.rar", i);
        std::snprintf(to, sizeof to, "My Post.part%02d.rar", i);
        // Each volume is named after its number in the header, e.g. part 3 becomes "My
        // Post.part03.rar".
        EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] Renamed " + obfuscated(from) + " to " + to)) << to << "\n" << joined(lines);
        EXPECT_TRUE(fs::exists(dir / "dl" / to)) << to;
    }
    EXPECT_TRUE(hasLine(lines, "My Post.part01.rar\" unrar finished")) << joined(lines);
    // The NFO, no RAR volume, must be left untouched.
    EXPECT_FALSE(test::readFile(dir / "dl" / "post.nfo").empty());
    const fs::path bin = dir / "out" / "home" / "antek" / "temp" / "build" / "unrar5" / "libarchive" / "bin";
    EXPECT_EQ(fs::file_size(bin / "bsdcat_test"), 144608u);
    EXPECT_EQ(fs::file_size(bin / "bsdtar_test"), 365672u);
}

TEST_F(Par2ThreadTest, RepairLackingBlocksItWasCountedUnpausesMoreAndRepairsAgain) {
    // 25 blocks, 3 damaged; recovery volumes of 4 blocks each.
    std::string data = test::randomBytes(4096 * 25, 17);
    const std::string original = data;
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c12 -n3 -u", "a.bin"));
    TempDir stash;  // the volumes still paused in the queue
    // Two volumes go to the stash to stand for volumes still paused in the queue; only
    // set.vol00+4.par2 stays in the folder.
    for (const char* v : {"set.vol04+4.par2", "set.vol08+4.par2"}) fs::rename(dir / v, stash / v);
    // Blocks 2, 3 and 4 are damaged: 3 needed, covered by the 4 blocks of the one volume on disk.
    for (int b : {2, 3, 4}) data[4096 * b + 100] ^= 1;
    test::writeFile(dir / "a.bin", data);

    Queue queue;
    std::vector<QueueEntry*> files;
    QueueEntry* c = pausedCollection(queue, "0123456789abcdef0123456789abcdef", {"set.vol04+4.par2", "set.vol08+4.par2"}, files);
    start(&queue);
    thread->AddJob(decoded(dir / "set.par2", c->Id, false));
    thread->AddJob(decoded(dir / "set.vol00+4.par2", c->Id, false));
    thread->AddJob(decoded(dir / "a.bin", c->Id, false));
    waitIdle();
    // Its 4 blocks were counted, but the volume is gone before the repair (removed by hand).
    fs::remove(dir / "set.vol00+4.par2");
    // A job with no path, only the key, the flag and the folder, carries the collection check
    // alone.
    Par2Job complete;
    complete.key = c->Id;
    complete.collectionComplete = true;
    complete.downloadFolder = dir.path().string();
    thread->AddJob(complete);
    waitIdle();
    auto lines = logLines();
    EXPECT_TRUE(hasLine(lines, "set.par2\" Par2 repair needs 3 more recovery blocks; repairing again when the volumes "
                               "unpaused are here"))
        << joined(lines);
    EXPECT_FALSE(hasLine(lines, "Par2 repair failed")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " [PAR2&Unrar] set.par2 unpaused 4 blocks")) << joined(lines);
    // Exactly one of the two paused 4-block volumes is unpaused to cover the 3 missing blocks.
    ASSERT_EQ((files[0]->Status == FileQueued) + (files[1]->Status == FileQueued), 1);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetNotEnough);

    // The unpaused volume arrives and completes the collection: the second repair succeeds.
    const std::string arrived = files[0]->Status == FileQueued ? "set.vol04+4.par2" : "set.vol08+4.par2";
    fs::rename(stash / arrived, dir / arrived);
    thread->AddJob(decoded(dir / arrived, c->Id, true));
    waitIdle();
    lines = logLines();
    EXPECT_TRUE(hasLine(lines, "set.par2\" Par2 repair successful")) << joined(lines);
    EXPECT_TRUE(test::readFile(dir / "a.bin") == original);
}

TEST_F(Par2ThreadTest, SetReadFromAFileUnderARandomNameUnpausesTheVolumesNamedAfterTheSet) {
    std::string data = test::randomBytes(4096 * 10, 19);
    test::writeFile(dir / "a.bin", data);
    ASSERT_TRUE(test::par2Create(dir.path(), "-s4096 -c1 -n1", "a.bin"));
    fs::remove(dir / "set.par2");
    // The only recovery volume gets a random name, and the index file is gone.
    const std::string random = obfuscated("set.vol0+1.par2");
    fs::rename(dir / "set.vol0+1.par2", dir / random);
    for (int b : {2, 6}) data[4096 * b + 1] ^= 1;
    test::writeFile(dir / "a.bin", data);
    Queue queue;
    std::vector<QueueEntry*> volumes;
    const std::string id(32, '4');
    pausedCollection(queue, id, {"set.vol01+02.par2", "set.vol03+04.par2"}, volumes);
    start(&queue);
    thread->AddJob(decoded(dir / random, id, false));
    thread->AddJob(decoded(dir / "a.bin", id, true));
    waitIdle();
    const auto lines = logLines();
    // The tool reads packets from .par2 files only.
    EXPECT_TRUE(hasLine(lines, "Renamed " + random + " to " + random + ".par2")) << joined(lines);
    EXPECT_TRUE(fs::exists(dir / (random + ".par2")));
    // 2 damaged blocks against the 1 on disk leave 1 needed; the queue's volumes carry 2 and 4
    // blocks, 6 available.
    EXPECT_TRUE(hasLine(lines, " needs 1 more blocks, 6 available")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, " unpaused 2 blocks")) << joined(lines);
    // The 2-block volume covers the need; the 4-block one stays paused.
    EXPECT_EQ(volumes[0]->Status, FileQueued);
    EXPECT_EQ(volumes[1]->Status, FilePaused);
}
