/*
 * Exercises DecoderQueueHost, which takes each DecodeReport from the decoder and updates the
 * Queue, the UI hooks and the PAR2 receiver. The fixture builds a collection whose files are
 * fetched and marked as decoding. The tests then feed decoderFinished reports and inspect what the
 * queue holds, which hooks fired and which Par2Job reached the Receiver. The file that leaves its
 * collection with nothing left to fetch stays in the decode list until its job's whenSaved
 * callback runs. Only then does it leave the queue, and the collection goes with it if nothing
 * else remains. Further tests cover progress, the options snapshot, the fallback output folder and
 * cleanup of orphan temp folders.
 */
#include <gtest/gtest.h>

#include <optional>

#include "config/Options.h"
#include "postproc/DecoderQueueHost.h"
#include "postproc/DecoderTempFolders.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;
using vexlo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Records every call the host makes so that tests can assert on arguments and order.
// playWhileDownloading tags the path "start|" when started is false and "wake|" when it is true.
struct Hooks : DecoderHooks {
    std::vector<std::string> opened, sounds, plays;
    std::vector<std::tuple<std::string, std::string, int>> balloons;
    std::vector<std::string> leaving;
    void openWithShell(const std::string& p) override { opened.push_back(p); }
    void showBalloon(const std::string& t, const std::string& text, int s) override { balloons.emplace_back(t, text, s); }
    void playSound(const std::string& f) override { sounds.push_back(f); }
    std::vector<std::string> complete;
    void collectionComplete(const std::string& name) override { complete.push_back(name); }
    int finished = 0;
    void playWhileDownloading(const std::string& p, bool started) override {
        plays.push_back((started ? "wake|" : "start|") + p);
    }
    void playCollectionFinished() override { ++finished; }
    void fileLeavingQueue(QueueEntry& f) override { leaving.push_back(f.Id); }
};

// Collects each Par2Job handed on, so that tests can inspect it and invoke its whenSaved callback
// later.
struct Receiver : DecodedFileReceiver {
    std::vector<Par2Job> jobs;
    void decodedFile(Par2Job j) override { jobs.push_back(std::move(j)); }
};

class DecoderQueueHostTest : public ::testing::Test {
protected:
    // An active collection whose files (each of the given size) are all in the decoder.
    QueueEntry* collection(const std::vector<std::int64_t>& sizes) {
        // The collection asks for unrar with a password and a folder. The first test expects these
        // values copied into the Par2Job, with DeleteArchives 2 arriving as DeleteNever.
        auto c = std::make_unique<QueueEntry>();
        c->Name = "My Collection";
        c->Id = std::string(32, 'c');
        c->Unrar = true;
        c->UnrarPassword = "pw";
        c->UnrarFolder = "/x/unrar";
        c->DeleteArchives = 2;
        QueueEntry* col = q.insertCollection(std::move(c));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Each file has one fetched segment of its full size, so FileBytes equals DoneBytes.
            // It is inserted, indexed by key in Queuelist, added to RemainingBytes and moved into
            // the decoder with markDecoding.
            auto f = std::make_unique<QueueEntry>();
            f->Name = "file" + std::to_string(i);
            f->Status = FileQueued;
            f->initSegments(1);
            f->SegmentStates[0] = SegFetched;
            f->SegmentSizes[0] = static_cast<std::uint32_t>(sizes[i]);
            f->FileBytes = f->DoneBytes = sizes[i];
            f->SegmentsPresent = 1;
            f->Key = fileKey(f->Name, 1);
            // 31 a's plus the index give each file a distinct 32-character id, for indexes below
            // ten.
            f->Id = std::string(31, 'a') + std::to_string(i);
            QueueEntry* raw = q.insertFile(col, std::move(f));
            q.Queuelist.addEntry(raw->Key, raw);
            col->RemainingBytes += sizes[i];
            q.markDecoding(raw);
        }
        // TotalBytes is the sum of all sizes. Progress is later measured against it: 100 of 200
        // bytes remaining gives 50.
        col->TotalBytes = col->RemainingBytes;
        return col;
    }
    DecodeReport report(const std::string& id, const std::string& path, bool notDecoded = false) {
        // A decoded report carries an MD5 whose first byte is 'M' and the shared crcs object. A
        // not-decoded report has neither.
        std::optional<Md5::Digest> md5;
        if (!notDecoded) md5 = Md5::Digest{'M'};
        return DecodeReport{id, notDecoded, md5, path, notDecoded ? nullptr : crcs};
    }
    // Shared, so that tests can check by pointer equality that the host passes this same ChunkCrcs
    // object into the Par2Job.
    std::shared_ptr<ChunkCrcs> crcs = std::make_shared<ChunkCrcs>();

    TempDir dir;
    Queue q;
    TOptions opts;
    Hooks hooks;
    Receiver par2;
    // Declared last, because members are initialised in declaration order and the host refers to
    // every member above it.
    DecoderQueueHost host{q, opts, dir.path(), &hooks, &par2};
};

}  // namespace

TEST_F(DecoderQueueHostTest, FirstFileDecodedKeepsTheCollectionAndHandsOnToPar2) {
    // Two files of 100 bytes each. Decoding the first leaves one child, 100 of 200 bytes remaining
    // and progress 50. The file leaves the decode list and the queue at once, while its key
    // remains in Downlist.
    opts.DownloadHistoryDays = 5;
    QueueEntry* c = collection({100, 100});
    const std::uint32_t key = c->Children[0]->Key;
    const std::string id = c->Children[0]->Id;
    host.decoderFinished(report(id, "/dl/a.rar"));
    EXPECT_EQ(c->Children.size(), 1u);
    EXPECT_EQ(c->RemainingBytes, 100);
    EXPECT_EQ(c->Progress, 50);
    EXPECT_EQ(q.Decodelist.file(id), nullptr);
    EXPECT_EQ(q.findFileById(id), nullptr);
    EXPECT_TRUE(q.Downlist.contains(key));
    EXPECT_EQ(hooks.leaving, std::vector<std::string>{id});
    EXPECT_TRUE(hooks.balloons.empty());
    ASSERT_EQ(par2.jobs.size(), 1u);
    const Par2Job& j = par2.jobs[0];
    EXPECT_EQ(j.path, "/dl/a.rar");
    ASSERT_TRUE(j.md5.has_value());
    EXPECT_EQ((*j.md5)[0], 'M');
    EXPECT_EQ(j.crcs, crcs);
    EXPECT_EQ(j.key, std::string(32, 'c'));
    // This is not the last file, so the job is neither marked collectionComplete nor in checkMode.
    EXPECT_FALSE(j.collectionComplete);
    EXPECT_FALSE(j.checkMode);
    EXPECT_EQ(j.unrarChoice, UnrarMark);
    EXPECT_EQ(j.collectionName, "My Collection");
    EXPECT_EQ(j.password, "pw");
    EXPECT_EQ(j.unrarFolder, "/x/unrar");
    EXPECT_EQ(j.archiveDeletion, DeleteNever);
}

TEST_F(DecoderQueueHostTest, LastFileCompletesTheCollection) {
    // A single file empties the collection. With balloon and sound on, the host shows "Download
    // complete" with the collection name and the value 60, reports the collection complete and
    // plays the configured sound.
    opts.DownloadHistoryDays = 0;
    opts.TrayBalloon = true;
    opts.PlaySound = true;
    opts.OnFinishedDownload = "/snd/done.wav";
    QueueEntry* c = collection({100});
    const std::uint32_t key = c->Children[0]->Key;
    const std::string id = c->Children[0]->Id;
    host.decoderFinished(report(id, "/dl/a.bin"));
    ASSERT_EQ(hooks.balloons.size(), 1u);
    EXPECT_EQ(hooks.balloons[0], std::make_tuple(std::string("Download complete"), std::string("My Collection"), 60));
    EXPECT_EQ(hooks.complete, (std::vector<std::string>{"My Collection"}));
    EXPECT_EQ(hooks.sounds, std::vector<std::string>{"/snd/done.wav"});
    ASSERT_EQ(par2.jobs.size(), 1u);
    EXPECT_TRUE(par2.jobs[0].collectionComplete);
    EXPECT_EQ(par2.jobs[0].path, "/dl/a.bin");
    // The file stays in the queue until the PAR2 thread has saved the check's sets.
    EXPECT_EQ(q.collectionCount(), 1u);
    EXPECT_NE(q.Decodelist.file(id), nullptr);
    EXPECT_TRUE(hooks.leaving.empty());
    // whenSaved is the step that removes the file, the collection and the file's Downlist key, and
    // fires fileLeavingQueue.
    ASSERT_TRUE(par2.jobs[0].whenSaved);
    par2.jobs[0].whenSaved();
    EXPECT_EQ(q.collectionCount(), 0u);
    EXPECT_EQ(q.Decodelist.file(id), nullptr);
    EXPECT_FALSE(q.Downlist.contains(key));
    EXPECT_EQ(hooks.leaving, std::vector<std::string>{id});
    // A second report changes nothing.
    par2.jobs[0].whenSaved();
    EXPECT_EQ(hooks.leaving.size(), 1u);
}

// Which decoded file the queue keeps until its collection's check is saved: the one that
// leaves nothing to fetch, whether or not it is handed on; none with checking off.
TEST_F(DecoderQueueHostTest, FileCarryingTheCheckStaysUntilItsSetsAreSaved) {
    // held means the decoded file stays in the decode list and one job carries a whenSaved
    // callback. pauseSecond pauses the other file, so that only paused files remain.
    struct Case {
        const char* what;
        std::vector<std::int64_t> sizes;
        bool pauseSecond, notDecoded, par2checking;
        bool held;
    };
    const std::vector<Case> cases = {
        {"not the last file", {10, 10}, false, false, true, false},
        {"the last file", {10}, false, false, true, true},
        {"only paused files left", {10, 10}, true, false, true, true},
        {"last file not decoded", {10}, false, true, true, true},
        {"checking off", {10}, false, false, false, false},
    };
    for (const auto& k : cases) {
        while (q.collectionCount() > 0) q.deleteCollection(q.collections().front().get());
        // The fixture's queue and records are shared across the loop, so each case starts from an
        // empty queue and cleared lists.
        par2.jobs.clear();
        hooks.leaving.clear();
        opts.PAR2checking = k.par2checking;
        QueueEntry* c = collection(k.sizes);
        if (k.pauseSecond) q.pauseFile(c->Children[1].get());
        const std::string id = c->Children[0]->Id;
        const std::size_t before = q.collectionCount();
        // A not-decoded case reports an empty path and has no MD5 or CRCs.
        host.decoderFinished(report(id, k.notDecoded ? "" : "/dl/" + id, k.notDecoded));
        EXPECT_EQ(q.Decodelist.file(id) != nullptr, k.held) << k.what;
        const Par2Job* check = nullptr;
        // In the case where a non-last file is handed on, its job has no whenSaved, so only the
        // check job is found here.
        for (const auto& j : par2.jobs)
            if (j.whenSaved) check = &j;
        ASSERT_EQ(check != nullptr, k.held) << k.what;
        if (!k.held) {
            EXPECT_EQ(hooks.leaving, std::vector<std::string>{id}) << k.what;
            continue;
        }
        EXPECT_TRUE(check->collectionComplete) << k.what;
        EXPECT_EQ(check->key, std::string(32, 'c')) << k.what;
        EXPECT_EQ(q.collectionCount(), before) << k.what;
        check->whenSaved();
        EXPECT_EQ(q.Decodelist.file(id), nullptr) << k.what;
        // With a paused second file the collection survives the save, because that file still
        // belongs to it. A single-file collection leaves together with its file.
        EXPECT_EQ(q.collectionCount(), k.sizes.size() == 1 ? before - 1 : before) << k.what;
        EXPECT_EQ(hooks.leaving, std::vector<std::string>{id}) << k.what;
    }
}

TEST_F(DecoderQueueHostTest, HeldFileDeletedBeforeItsCheckIsSaved) {
    // Deleting the collection while its check is pending leaves the later callback with nothing to
    // do: no leaving hook fires and the collection count stays 0.
    QueueEntry* c = collection({10});
    host.decoderFinished(report(c->Children[0]->Id, "/dl/a.bin"));
    ASSERT_EQ(par2.jobs.size(), 1u);
    q.deleteCollection(c);
    par2.jobs[0].whenSaved();
    EXPECT_EQ(q.collectionCount(), 0u);
    EXPECT_TRUE(hooks.leaving.empty());
}

TEST_F(DecoderQueueHostTest, NoPar2JobWhenNotDecodedOrCheckingOff) {
    QueueEntry* c = collection({10, 10, 10});
    // After the first call, child 0 has left, so Children[0] now names the second file. Neither
    // call yields a job: the first because the file was not decoded, the second because checking
    // is off. Both files still leave the queue, and 10 bytes of the third file remain.
    host.decoderFinished(report(c->Children[0]->Id, "/dl/x.txt", true));
    opts.PAR2checking = false;
    host.decoderFinished(report(c->Children[0]->Id, "/dl/y.bin"));
    EXPECT_TRUE(par2.jobs.empty());
    EXPECT_EQ(c->Children.size(), 1u);
    EXPECT_EQ(c->RemainingBytes, 10);
}

TEST_F(DecoderQueueHostTest, OpenWhenDoneOpensAndStops) {
    opts.TrayBalloon = true;
    QueueEntry* c = collection({10});
    // OpenWhenDone makes the host open the decoded path through the shell and skip the balloon
    // even with TrayBalloon on. The only job is the collection check, and its path is empty.
    c->Children[0]->OpenWhenDone = true;
    host.decoderFinished(report(c->Children[0]->Id, "/dl/a.nfo"));
    EXPECT_EQ(hooks.opened, std::vector<std::string>{"/dl/a.nfo"});
    EXPECT_TRUE(hooks.balloons.empty());
    // The opened file is not checked, but its collection is.
    ASSERT_EQ(par2.jobs.size(), 1u);
    EXPECT_EQ(par2.jobs[0].path, "");
    par2.jobs[0].whenSaved();
    EXPECT_EQ(q.collectionCount(), 0u);
}

// The file that empties a collection without being handed on still sends the collection
// check, so missing blocks of the collection's sets are fetched.
TEST_F(DecoderQueueHostTest, LastFileNotHandedOnStillSendsTheCollectionCheck) {
    // checks is the number of jobs expected from the second call, which reports the last file.
    // Only the OpenWhenDone case marks that file.
    struct Case {
        const char* what;
        std::string path;
        bool notDecoded, openWhenDone, par2checking;
        std::size_t checks;
    };
    const std::vector<Case> cases = {
        {"No files found", "", true, false, true, 1},
        {"Unknown", "/dl/body.txt", true, false, true, 1},
        {"OpenWhenDone", "/dl/a.nfo", false, true, true, 1},
        {"checking off", "", true, false, false, 0},
    };
    for (const auto& k : cases) {
        while (q.collectionCount() > 0) q.deleteCollection(q.collections().front().get());
        par2.jobs.clear();
        opts.PAR2checking = k.par2checking;
        QueueEntry* c = collection({10, 10});
        // Only the second file can be marked. So when checking is on, the first decode is always
        // handed on as its own job.
        c->Children[1]->OpenWhenDone = k.openWhenDone;
        host.decoderFinished(report(c->Children[0]->Id, "/dl/first.bin"));  // not the last: its own job
        EXPECT_EQ(par2.jobs.size(), k.par2checking ? 1u : 0u) << k.what;
        par2.jobs.clear();
        // Children[0] is now the former second file and the last one, so its report sends the
        // collection check whatever the report contains.
        host.decoderFinished(report(c->Children[0]->Id, k.path, k.notDecoded));
        ASSERT_EQ(par2.jobs.size(), k.checks) << k.what;
        if (k.checks == 0) continue;
        EXPECT_EQ(par2.jobs[0].path, "") << k.what;
        EXPECT_TRUE(par2.jobs[0].collectionComplete) << k.what;
        EXPECT_EQ(par2.jobs[0].key, std::string(32, 'c')) << k.what;
        EXPECT_TRUE(par2.jobs[0].whenSaved) << k.what;
    }
}

TEST_F(DecoderQueueHostTest, PlayWhileDownloadingTakesRarFiles) {
    QueueEntry* c = collection({10, 10, 10});
    // Three reports for one collection: two files with the same RAR content, then one plain-text
    // file.
    c->PlayWhileDownloading = true;
    writeFile(dir / "a.rar", "Rar!\x1a\x07\x00");
    writeFile(dir / "b.rar", "Rar!\x1a\x07\x00");
    writeFile(dir / "a.nfo", "text");
    // The first RAR file starts the player, the next one wakes it; neither goes to PAR2.
    host.decoderFinished(report(c->Children[0]->Id, (dir / "a.rar").string()));
    EXPECT_TRUE(c->PlayStarted);
    host.decoderFinished(report(c->Children[0]->Id, (dir / "b.rar").string()));
    EXPECT_EQ(hooks.plays, (std::vector<std::string>{"start|" + (dir / "a.rar").string(),
                                                     "wake|" + (dir / "b.rar").string()}));
    EXPECT_TRUE(par2.jobs.empty());
    EXPECT_EQ(hooks.finished, 0);
    // The last file is no archive: PAR2 takes it, and the marked collection has left the queue.
    host.decoderFinished(report(c->Children[0]->Id, (dir / "a.nfo").string()));
    // All three reports name Children[0], which each time is the next remaining file, so the third
    // report empties the collection. playCollectionFinished fires only after that job's check is
    // saved.
    ASSERT_EQ(par2.jobs.size(), 1u);
    EXPECT_EQ(par2.jobs[0].path, (dir / "a.nfo").string());
    EXPECT_EQ(hooks.plays.size(), 2u);
    EXPECT_EQ(hooks.finished, 0);
    par2.jobs[0].whenSaved();
    EXPECT_EQ(hooks.finished, 1);
    EXPECT_EQ(q.collectionCount(), 0u);
}

TEST_F(DecoderQueueHostTest, UnmarkedCollectionHandsRarFilesToPar2) {
    // Without PlayWhileDownloading, the same RAR content goes to PAR2 like any other file, and the
    // player hooks stay silent.
    QueueEntry* c = collection({10});
    writeFile(dir / "a.rar", "Rar!\x1a\x07\x00");
    host.decoderFinished(report(c->Children[0]->Id, (dir / "a.rar").string()));
    EXPECT_TRUE(hooks.plays.empty());
    EXPECT_EQ(hooks.finished, 0);
    ASSERT_EQ(par2.jobs.size(), 1u);
    EXPECT_EQ(par2.jobs[0].path, (dir / "a.rar").string());
}

TEST_F(DecoderQueueHostTest, UnknownIdAndProgress) {
    QueueEntry* c = collection({10});
    // An id that matches no file in the decoder is ignored and changes nothing.
    host.decoderFinished(report(std::string(32, 'f'), "/dl/a"));
    EXPECT_EQ(c->Children.size(), 1u);
    host.decoderProgress(c->Children[0]->Id, 42);
    EXPECT_EQ(c->Children[0]->Progress, 42);
    // The decode index ignores case.
    std::string upper = c->Children[0]->Id;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    host.decoderProgress(upper, 43);
    EXPECT_EQ(c->Children[0]->Progress, 43);
}

TEST_F(DecoderQueueHostTest, OptionsSnapshotAndSecondaryFolder) {
    // decoderOptions copies the TOptions fields into a DecoderOptions value, and flags left unset
    // stay false.
    opts.CorrectPartOffset = true;
    opts.LowercaseOKfile = true;
    const DecoderOptions o = host.decoderOptions();
    EXPECT_TRUE(o.CorrectPartOffset);
    EXPECT_TRUE(o.LowercaseOKfile);
    EXPECT_FALSE(o.Uppercasebrokenfile);

    // secondaryOutputFolder returns DownloadDir when that folder exists. Otherwise it falls back
    // to a download folder under the host's base path and creates it.
    opts.DownloadDir = (dir / "dl").string();
    fs::create_directories(dir / "dl");
    EXPECT_EQ(host.secondaryOutputFolder(), dir / "dl");
    opts.DownloadDir = (dir / "gone").string();
    EXPECT_EQ(host.secondaryOutputFolder(), dir / "download");
    EXPECT_TRUE(fs::is_directory(dir / "download"));
}

TEST_F(DecoderQueueHostTest, OrphanTempFoldersAreDeletedAtClose) {
    QueueEntry* c = collection({10});
    const fs::path temp = dir / "temp";
    // kept is a queued file's id, orphan has the same 32-character length but no file, shortName
    // is one character short, and withOther also holds a file not named like a part. The checks
    // show that only part files in 32-character folders of unknown ids are removed. A folder
    // holding anything else is left in place.
    const std::string kept = c->Children[0]->Id, orphan(32, 'b'), shortName(31, 'b'), withOther(32, 'd');
    for (const std::string& d : {kept, orphan, shortName, withOther}) {
        fs::create_directories(temp / d);
        writeFile(temp / d / "part.1", "x");
    }
    writeFile(temp / withOther / "notes.txt", "keep");
    DeleteOrphanTempFolders(temp, q);
    EXPECT_TRUE(fs::exists(temp / kept / "part.1"));
    EXPECT_FALSE(fs::exists(temp / orphan));
    EXPECT_TRUE(fs::exists(temp / shortName / "part.1"));
    EXPECT_FALSE(fs::exists(temp / withOther / "part.1"));
    EXPECT_TRUE(fs::exists(temp / withOther / "notes.txt"));
}
