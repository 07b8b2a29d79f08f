// Files whose articles were decoded on arrival: placement rules of ArrivalFiles,
// the journal across a restart, and the decoder thread finishing such a file with
// part files mixed in, out of order, with missing and CRC-failing parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "DecoderRig.h"
#include "base/BinaryFile.h"
#include "base/Log.h"
#include "codec/Crc32.h"
#include "codec/Md5.h"
#include "postproc/ArrivalFiles.h"
#include "postproc/DecoderThread.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPart = 3000;

// The report's block CRCs over the whole output, when they know it; chunks written over
// in part are read back from content, as the PAR2 stage reads them from the file.
std::optional<std::uint32_t> wholeCrc(const DecodeReport& r, const std::string& content) {
    if (!r.crcs) return std::nullopt;
    const ChunkCrcs::Reader reader = [&](std::int64_t offset, std::size_t len, std::uint8_t* out) {
        if (offset < 0 || static_cast<std::size_t>(offset) + len > content.size()) return false;
        std::memcpy(out, content.data() + offset, len);
        return true;
    };
    return r.crcs->crc(0, static_cast<std::int64_t>(content.size()), &reader);
}

std::uint32_t crcOf(std::string_view s) { return Crc32Update(0, s.data(), s.size()); }

std::string randomData(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

class DecodeOnArrival : public ::testing::Test {
protected:
    void SetUp() override {
        prev_ = MainThread::install(&main_);
        LogQueue::instance().takeAll();
        fs::create_directories(out_);
        data_ = randomData(4 * kPart - 123, 7);
    }
    void TearDown() override {
        if (thread_) {
            thread_->terminate();
            main_.pumpUntil([&] { return thread_->finished(); });
            thread_.reset();
        }
        MainThread::install(prev_);
    }
    void start() {
        thread_ = std::make_unique<TDecoderThread>(host_);
        thread_->setRetryDelay(std::chrono::milliseconds(2));
        thread_->setArrivalFiles(files_.get());
        thread_->start();
    }
    std::string_view piece(int part) const {
        const auto from = static_cast<std::size_t>((part - 1) * kPart);
        return std::string_view(data_).substr(from, std::min<std::size_t>(kPart, data_.size() - from));
    }
    ArrivalFiles::Article article(int part) const {
        ArrivalFiles::Article a;
        a.folder = folder_;
        a.id = "f1";
        a.segment = part;
        a.fileSize = static_cast<std::int64_t>(data_.size());
        a.detectedName = a.headerName = "data.bin";
        a.offset = (part - 1) * kPart;
        a.bytes = piece(part);
        return a;
    }
    void partFile(int part, bool badCrc = false) {
        fs::create_directories(folder_);
        writeFile(folder_ / ("part." + std::to_string(part)),
                  yencPart(piece(part), part, (part - 1) * kPart + 1, static_cast<std::int64_t>(data_.size()), "data.bin", badCrc));
    }
    // Another round of the same file: an empty output folder, no reports, the thread running.
    void freshRound(bool correctOffset) {
        host_.reports.clear();
        host_.options.CorrectPartOffset = correctOffset;
        fs::remove_all(out_);
        fs::create_directories(out_);
        if (!thread_) start();
    }
    const DecodeReport& decode(int parts) {
        thread_->AddtoDecoderthread(folder_.string(), out_.string(), "f1", "subject", parts);
        EXPECT_TRUE(main_.pumpUntil([&] { return !host_.reports.empty(); }));
        return host_.reports.at(0);
    }
    std::vector<std::string> logs() {
        std::vector<std::string> t;
        for (auto& n : LogQueue::instance().takeAll()) t.push_back(n.text.substr(n.text.find(" [Dec] ") + 7));
        return t;
    }

    TempDir dir_;
    fs::path folder_ = dir_ / "temp" / "f1";
    fs::path out_ = dir_ / "dl";
    std::string data_;
    std::unique_ptr<ArrivalFiles> files_ = std::make_unique<ArrivalFiles>();
    PumpedMainThread main_;
    MainThread* prev_ = nullptr;
    RecordingHost host_;
    std::unique_ptr<TDecoderThread> thread_;
};

}  // namespace

TEST_F(DecodeOnArrival, PlacementRules) {
    ASSERT_TRUE(files_->place(article(3)));
    ASSERT_TRUE(files_->place(article(1)));  // out of order
    EXPECT_TRUE(files_->place(article(3)));  // the same article again, same place
    struct Case {
        const char* what;
        std::function<void(ArrivalFiles::Article&)> change;
    };
    const std::vector<Case> refused = {
        {"another size", [](auto& a) { a.fileSize += 1; }},
        {"another name", [](auto& a) { a.detectedName = a.headerName = "other.bin"; }},
        {"same segment elsewhere", [](auto& a) { a.segment = 3; a.offset -= 1; }},
        {"overlaps segment 3", [](auto& a) { a.offset += 2; }},
        {"after segment 3 in the file", [](auto& a) { a.offset = 3 * kPart; a.bytes = a.bytes.substr(0, 100); }},
        {"beyond the end", [&](auto& a) { a.offset = static_cast<std::int64_t>(data_.size()) - 10; }},
        {"no segment number", [](auto& a) { a.segment = 0; }},
    };
    for (const auto& c : refused) {
        ArrivalFiles::Article a = article(2);
        c.change(a);
        EXPECT_FALSE(files_->place(a)) << c.what;
    }
    EXPECT_TRUE(files_->place(article(2)));
    const auto taken = files_->take("f1", folder_);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->journal.segments.size(), 3u);
    EXPECT_EQ(taken->journal.segments.at(2).offset, kPart);
    // Once the decoder has it, late articles go to part files.
    EXPECT_FALSE(files_->place(article(4)));
    ::close(taken->fd);
}

TEST_F(DecodeOnArrival, JournalKeepsOnlyWhatWasSaved) {
    ASSERT_TRUE(files_->place(article(2)));
    ASSERT_TRUE(files_->place(article(4)));
    files_->saveJournals();
    ASSERT_TRUE(files_->place(article(1)));  // not journalled: lost with a crash
    {
        ArrivalFiles restarted;
        const auto taken = restarted.take("f1", folder_);
        ASSERT_TRUE(taken);
        std::vector<int> segs;
        for (const auto& [s, p] : taken->journal.segments) segs.push_back(s);
        EXPECT_EQ(segs, (std::vector<int>{2, 4}));
        std::string back(piece(4).size(), '\0');
        ASSERT_EQ(::pread(taken->fd, back.data(), back.size(), 3 * kPart), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(back, piece(4));
        ::close(taken->fd);
    }
    {
        // A restart reopens the working file without losing the journalled segments.
        ArrivalFiles restarted;
        ASSERT_TRUE(restarted.place(article(3)));
        restarted.saveJournals();
        ArrivalJournal j;
        ASSERT_TRUE(loadArrivalJournal(folder_, j));
        EXPECT_EQ(j.segments.size(), 3u);
    }
    // A journal whose working file is gone counts for nothing.
    fs::remove(folder_ / "part.decoded");
    ArrivalFiles restarted;
    EXPECT_FALSE(restarted.take("f1", folder_));
}

// Placed and part-file parts in one file, both ways of joining.
TEST_F(DecodeOnArrival, MixedWithPartFilesAndACrcError) {
    for (const bool correctOffset : {false, true}) {
        SCOPED_TRACE(correctOffset);
        freshRound(correctOffset);
        ASSERT_TRUE(files_->place(article(4)));
        ASSERT_TRUE(files_->place(article(1)));
        partFile(2);
        partFile(3, true);
        const DecodeReport r = decode(4);
        EXPECT_FALSE(r.notDecoded);
        EXPECT_EQ(r.outputPath, (out_ / "data.bin").string());
        EXPECT_EQ(readFile(out_ / "data.bin"), data_);
        ASSERT_TRUE(r.md5);
        EXPECT_EQ(*r.md5, Md5::of(data_.data(), data_.size()));
        // Placed by the workers, written by the decoder and moved: every byte is known.
        EXPECT_EQ(wholeCrc(r, data_), crcOf(data_));
        const auto l = logs();
        EXPECT_NE(std::find(l.begin(), l.end(),
                            "File data.bin part 3 failed crc check [Expected 00000000 / Calculated " +
                                hex8(Crc32Update(0, piece(3).data(), piece(3).size())) + "]"),
                  l.end());
        EXPECT_NE(std::find_if(l.begin(), l.end(), [](auto& t) { return startsWith(t, "Yenc file data.bin decoded in "); }),
                  l.end());
        EXPECT_FALSE(fs::exists(folder_));
    }
}

// A missing part: a zero gap at full size with CorrectPartOffset, else the later
// placed parts move up behind the ones before.
TEST_F(DecodeOnArrival, MissingPartGapOrPacked) {
    for (const bool correctOffset : {false, true}) {
        SCOPED_TRACE(correctOffset);
        freshRound(correctOffset);
        for (int p : {4, 3, 1}) ASSERT_TRUE(files_->place(article(p)));
        const DecodeReport r = decode(4);
        std::string want = std::string(piece(1)) + std::string(piece(3)) + std::string(piece(4));
        if (correctOffset) want = std::string(piece(1)) + std::string(kPart, '\0') + std::string(piece(3)) + std::string(piece(4));
        EXPECT_EQ(readFile(out_ / "data.bin"), want);
        // Packed: the moved parts are known where they went. The gap was never written and
        // lies inside chunks written in part, so it is read back; any answer must be the file's.
        const auto crc = wholeCrc(r, want);
        if (!correctOffset) ASSERT_TRUE(crc);
        if (crc) EXPECT_EQ(*crc, crcOf(want));
        const auto l = logs();
        EXPECT_NE(std::find(l.begin(), l.end(), "File data.bin is missing part 2"), l.end());
    }
}

// A part file that lands over later placed parts (its header says so) does not lose them.
TEST_F(DecodeOnArrival, PartFileOverPlacedPartsKeepsThem) {
    start();
    ASSERT_TRUE(files_->place(article(2)));
    ASSERT_TRUE(files_->place(article(3)));
    // Part 1 decodes to two pieces' worth, packed at 0: parts 2 and 3 follow it.
    const std::string big = std::string(piece(1)) + std::string(piece(1));
    fs::create_directories(folder_);
    writeFile(folder_ / "part.1", yencPart(big, 1, 1, static_cast<std::int64_t>(data_.size()), "data.bin"));
    const DecodeReport r = decode(3);
    const std::string want = big + std::string(piece(2)) + std::string(piece(3));
    EXPECT_EQ(readFile(out_ / "data.bin"), want);
    EXPECT_EQ(wholeCrc(r, want), crcOf(want));
}

// A queue of the previous version left part files only: they decode as before.
TEST_F(DecodeOnArrival, PartFilesOnlyAsBefore) {
    start();
    for (int p = 1; p <= 4; ++p) partFile(p);
    const DecodeReport& r = decode(4);
    EXPECT_EQ(readFile(out_ / "data.bin"), data_);
    ASSERT_TRUE(r.md5);
    EXPECT_EQ(*r.md5, Md5::of(data_.data(), data_.size()));
    EXPECT_FALSE(fs::exists(folder_));
}

namespace {

// Writes a part.journal as the program does, with the given segments taken as they stand.
void writeJournal(const fs::path& folder, std::int64_t size, const std::vector<std::array<std::int64_t, 3>>& segs) {
    fs::create_directories(folder);
    AtomicFileWriter w;
    ASSERT_TRUE(w.open(folder / "part.journal"));
    w.versionHeader(1);
    w.i64(size);
    w.str("data.bin");
    w.str("data.bin");
    w.i32(static_cast<std::int32_t>(segs.size()));
    for (const auto& s : segs) {
        w.i32(static_cast<std::int32_t>(s[0]));
        w.i64(s[1]);
        w.i64(s[2]);
    }
    ASSERT_TRUE(w.commit());
}

// A folder that not even root may add to or rename in (ext4's immutable flag), for a
// final move that fails; lifted again on destruction.
struct ImmutableFolder {
    fs::path p;
    explicit ImmutableFolder(fs::path where) : p(std::move(where)) {
        fs::create_directories(p);
        EXPECT_EQ(runCommand("chattr +i '" + p.string() + "'"), 0) << "chattr +i failed on " << p;
    }
    void lift() { runCommand("chattr -i '" + p.string() + "' 2>/dev/null"); }
    ~ImmutableFolder() { lift(); }
};

// A tmpfs of the given size; a test that needs one fails where it cannot be mounted,
// unless VEXLO_TEST_CANNOT_MOUNT says the machine cannot.
struct MountedTmpfs {
    fs::path p;
    bool ok = false;
    MountedTmpfs(fs::path where, const std::string& size) : p(std::move(where)) {
        fs::create_directories(p);
        std::string out;
        ok = runCommand("mount -t tmpfs -o size=" + size + " tmpfs '" + p.string() + "' 2>&1", &out) == 0;
        if (!ok) why = "cannot mount a tmpfs on " + p.string() + " (uid " + std::to_string(geteuid()) + "): " + out;
    }
    ~MountedTmpfs() {
        if (ok) runCommand("umount '" + p.string() + "'");
    }
    std::string why;
};

#define REQUIRE_TMPFS(m)                                                                      \
    do {                                                                                     \
        if (!(m).ok) {                                                                       \
            if (std::getenv("VEXLO_TEST_CANNOT_MOUNT")) GTEST_SKIP() << (m).why;              \
            FAIL() << (m).why << " (set VEXLO_TEST_CANNOT_MOUNT=1 where no mount is allowed)"; \
        }                                                                                    \
    } while (0)

}  // namespace

// A damaged journal is no journal: its segments count for nothing, whatever its numbers.
TEST_F(DecodeOnArrival, DamagedJournalCountsForNothing) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::int64_t size = static_cast<std::int64_t>(data_.size());
    struct Case {
        const char* what;
        std::int64_t size;
        std::vector<std::array<std::int64_t, 3>> segs;
    };
    const std::vector<Case> cases = {
        {"offset + length overflows", size, {{1, 0, kPart}, {2, kPart, kMax}}},
        {"offset far beyond the file", size, {{1, kMax - 10, 20}}},
        {"reaches past the end", size, {{1, size - 10, 11}}},
        {"negative length", size, {{1, 0, -1}}},
        {"over the segment before", size, {{1, 0, kPart}, {2, kPart - 1, kPart}}},
        {"out of segment order", size, {{2, kPart, kPart}, {1, 0, kPart}}},
        {"no segment number", size, {{0, 0, kPart}}},
        {"no size", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        writeJournal(folder_, c.size, c.segs);
        writeFile(folder_ / "part.decoded", std::string(static_cast<std::size_t>(std::max<std::int64_t>(c.size, 0)), 'x'));
        ArrivalJournal j;
        EXPECT_FALSE(loadArrivalJournal(folder_, j));
        EXPECT_TRUE(j.segments.empty());
        ArrivalFiles restarted;
        EXPECT_FALSE(restarted.take("f1", folder_));
    }
    // The same journal well formed counts, but only beside a working file of its size.
    fs::remove_all(folder_);
    writeJournal(folder_, size, {{1, 0, kPart}, {2, kPart, kPart}});
    writeFile(folder_ / "part.decoded", data_);
    ArrivalJournal j;
    EXPECT_TRUE(loadWorkingJournal(folder_, j));
    EXPECT_EQ(j.segments.size(), 2u);
    writeFile(folder_ / "part.decoded", data_.substr(0, 10));
    EXPECT_FALSE(loadWorkingJournal(folder_, j));
    ArrivalFiles restarted;
    EXPECT_FALSE(restarted.take("f1", folder_));
}

// The final move fails (the output folder takes no new name): the working file must still
// hold every journalled segment where its journal says, and after a restart the file completes.
// Six parts, the second missing or a part file, both ways of joining.
TEST_F(DecodeOnArrival, FailedFinalMoveKeepsTheJournalledBytes) {
    data_ = randomData(6 * kPart - 77, 11);
    struct Case {
        bool correctOffset;
        bool secondAsPartFile;  // else missing
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.correctOffset ? "CorrectPartOffset" : "packed") +
                     (c.secondAsPartFile ? ", part 2 a part file" : ", part 2 missing"));
        fs::remove_all(dir_ / "temp");
        freshRound(c.correctOffset);
        for (int p : {6, 1, 4, 3, 5}) ASSERT_TRUE(files_->place(article(p)));
        if (c.secondAsPartFile) partFile(2);
        files_->saveJournals();
        LogQueue::instance().takeAll();
        {
            ImmutableFolder locked(out_);
            thread_->AddtoDecoderthread(folder_.string(), out_.string(), "f1", "subject", 6);
            auto exceptions = [&] {
                int count = 0;
                for (const auto& t : logs()) count += startsWith(t, "Exception ");
                return count;
            };
            int seen = 0;
            ASSERT_TRUE(main_.pumpUntil([&] { return (seen += exceptions()) >= 2; }));
            // Retries wait longer each time: a few in 300 ms, not one per retry delay (2 ms).
            main_.pumpUntil([] { return false; }, 300);
            seen += exceptions();
            EXPECT_LE(seen, 9);
            thread_->terminate();
            ASSERT_TRUE(main_.pumpUntil([&] { return thread_->finished(); }));
            thread_.reset();
            ArrivalJournal j;
            ASSERT_TRUE(loadWorkingJournal(folder_, j));
            EXPECT_EQ(j.segments.size(), 5u);
            const std::string working = readFile(folder_ / "part.decoded");
            for (const auto& [s, p] : j.segments)
                EXPECT_EQ(working.substr(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(p.length)), piece(s))
                    << "segment " << s;
            EXPECT_TRUE(!c.secondAsPartFile || fs::exists(folder_ / "part.2"));
            EXPECT_TRUE(fs::is_empty(out_));
        }
        // Restarted: a new process has only the disk.
        files_ = std::make_unique<ArrivalFiles>();
        start();
        const DecodeReport r = decode(6);
        std::string want = data_;
        if (!c.secondAsPartFile && c.correctOffset) want.replace(kPart, kPart, std::string(kPart, '\0'));
        if (!c.secondAsPartFile && !c.correctOffset) want.erase(kPart, kPart);
        EXPECT_EQ(readFile(r.outputPath), want);
        ASSERT_TRUE(r.md5);
        EXPECT_EQ(*r.md5, Md5::of(want.data(), want.size()));
        EXPECT_FALSE(fs::exists(folder_));
        EXPECT_FALSE(fs::exists(out_ / "vexlo.temp"));
    }
}

// The output folder on another, full file system: the move there copies the whole file, so
// the decoder waits for that much room instead of failing, then finishes the file unchanged.
TEST_F(DecodeOnArrival, FullOutputDriveOnAnotherFileSystemIsWaitedFor) {
    data_ = randomData(100 * kPart, 12);
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "a part missing (packed over there)" : "complete (copied over)");
        MountedTmpfs small(dir_ / ("small" + std::to_string(missing)), "1m");
        REQUIRE_TMPFS(small);
        out_ = small.p;
        writeFile(out_ / "filler", std::string(800 * 1024, 'f'));
        host_.reports.clear();
        fs::remove_all(dir_ / "temp");
        if (!thread_) start();
        for (int p = 1; p <= 100; ++p)
            if (!missing || p != 50) ASSERT_TRUE(files_->place(article(p)));
        files_->saveJournals();
        LogQueue::instance().takeAll();
        thread_->AddtoDecoderthread(folder_.string(), out_.string(), "f1", "subject", 100);
        ASSERT_TRUE(main_.pumpUntil([&] { return thread_->diskSpaceWait().suspended; }));
        const auto l = logs();
        EXPECT_NE(std::find(l.begin(), l.end(), "Suspending decoder thread! No free space on destination drive " + out_.string()),
                  l.end());
        for (const auto& t : l) EXPECT_FALSE(startsWith(t, "Exception ")) << t;
        thread_->checkDiskSpace();
        EXPECT_TRUE(thread_->diskSpaceWait().suspended);
        fs::remove(out_ / "filler");
        thread_->checkDiskSpace();
        ASSERT_TRUE(main_.pumpUntil([&] { return !host_.reports.empty(); }));
        std::string want = data_;
        if (missing) want.erase(49 * kPart, kPart);
        EXPECT_EQ(readFile(out_ / "data.bin"), want);
        EXPECT_FALSE(fs::exists(folder_));
        for (const auto& t : logs()) EXPECT_FALSE(startsWith(t, "Exception ")) << t;
        // The next round mounts afresh; the thread must not hold a file open there.
        thread_->terminate();
        main_.pumpUntil([&] { return thread_->finished(); });
        thread_.reset();
    }
}

// A journal that cannot be written says so: the caller must not save the queue.
TEST_F(DecodeOnArrival, UnwritableJournalIsReported) {
    ASSERT_TRUE(files_->place(article(1)));
    fs::create_directories(folder_ / "part.journal");  // a folder where the journal goes
    fs::path failed;
    EXPECT_FALSE(files_->saveJournals(&failed));
    EXPECT_EQ(failed, folder_);
    fs::remove(folder_ / "part.journal");
    EXPECT_TRUE(files_->saveJournals());  // still owed, written now
    ArrivalJournal j;
    EXPECT_TRUE(loadWorkingJournal(folder_, j));
    EXPECT_EQ(j.segments.size(), 1u);
}
