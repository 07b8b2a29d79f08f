// Files whose articles were decoded on arrival: placement rules of ArrivalFiles,
// the journal across a restart, and the decoder thread finishing such a file with
// part files mixed in, out of order, with missing and CRC-failing parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <random>

#include "DecoderRig.h"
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
        thread_->setArrivalFiles(&files_);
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
    ArrivalFiles files_;
    PumpedMainThread main_;
    MainThread* prev_ = nullptr;
    RecordingHost host_;
    std::unique_ptr<TDecoderThread> thread_;
};

}  // namespace

TEST_F(DecodeOnArrival, PlacementRules) {
    ASSERT_TRUE(files_.place(article(3)));
    ASSERT_TRUE(files_.place(article(1)));  // out of order
    EXPECT_TRUE(files_.place(article(3)));  // the same article again, same place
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
        EXPECT_FALSE(files_.place(a)) << c.what;
    }
    EXPECT_TRUE(files_.place(article(2)));
    const auto taken = files_.take("f1", folder_);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->journal.segments.size(), 3u);
    EXPECT_EQ(taken->journal.segments.at(2).offset, kPart);
    // Once the decoder has it, late articles go to part files.
    EXPECT_FALSE(files_.place(article(4)));
    ::close(taken->fd);
}

TEST_F(DecodeOnArrival, JournalKeepsOnlyWhatWasSaved) {
    ASSERT_TRUE(files_.place(article(2)));
    ASSERT_TRUE(files_.place(article(4)));
    files_.saveJournals();
    ASSERT_TRUE(files_.place(article(1)));  // not journalled: lost with a crash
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
        ASSERT_TRUE(files_.place(article(4)));
        ASSERT_TRUE(files_.place(article(1)));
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
        for (int p : {4, 3, 1}) ASSERT_TRUE(files_.place(article(p)));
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
    ASSERT_TRUE(files_.place(article(2)));
    ASSERT_TRUE(files_.place(article(3)));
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
