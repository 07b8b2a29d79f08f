// Decoded files found whole by the block CRCs gathered while they were decoded, with
// no reading of their data, against sets made by the real par2 tool; anything that
// does not match is scanned and repaired as before, and `par2 v` has the last word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "base/Log.h"
#include "base/Strings.h"
#include "codec/ChunkCrcs.h"
#include "codec/par2/Par2Names.h"
#include "config/Options.h"
#include "postproc/Par2Thread.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::TempDir;

namespace {

// The CRCs as the decoder gathers them: the file's bytes in article-sized pieces, in any order.
std::shared_ptr<const ChunkCrcs> crcsOf(const std::string& bytes, unsigned seed, std::int64_t blockSize) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += 25001) pieces.emplace_back(at, std::min<std::size_t>(25001, bytes.size() - at));
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(seed));
    auto crcs = std::make_shared<ChunkCrcs>(static_cast<std::int64_t>(bytes.size()), blockSize);
    for (auto [at, n] : pieces) crcs->add(static_cast<std::int64_t>(at), bytes.data() + at, n);
    return crcs;
}

// A decoded file as the decoder hands it on for a file of 1 MiB and more: CRCs, no MD5.
// blockSize: the set's, when its index file was in the folder before the decode.
Par2Job decodedWithCrcs(const fs::path& p, const std::string& bytes, bool complete, std::int64_t blockSize = 0) {
    Par2Job j;
    j.path = p.string();
    j.crcs = crcsOf(bytes, static_cast<unsigned>(bytes.size()), blockSize);
    j.key = "coll";
    j.collectionComplete = complete;
    j.unrarChoice = UnrarUnmark;
    j.collectionName = "post";
    return j;
}

Par2Job decodedPar2(const fs::path& p) {
    Par2Job j;
    j.path = p.string();
    j.key = "coll";
    j.unrarChoice = UnrarUnmark;
    j.collectionName = "post";
    return j;
}

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (auto& n : LogQueue::instance().takeAll()) lines.push_back(n.text);
    return lines;
}

bool par2VerifiesIntact(const fs::path& dir) {
    return test::runCommand("cd " + test::shellQuote(dir.string()) + " && par2 v -q -q set.par2 >/dev/null 2>&1") == 0;
}

class Par2CrcMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveProgram("par2")) FAIL() << "the par2 tool is not installed";
        LogQueue::instance().takeAll();
        options.PAR2cmdpath = "par2";
    }
    void TearDown() override {
        if (thread) thread->Stop();
    }
    void start() {
        thread = std::make_unique<TPar2thread>(options, view, nullptr, dir / "par2info.vex");
        thread->Start();
    }
    void waitIdle() { ASSERT_TRUE(thread->WaitIdle(60000)); }
    Par2ViewRow* setRow() { return view.sets().empty() ? nullptr : view.sets()[0].get(); }
    // Writes the data files, makes the set, and puts the data files aside as if not downloaded yet.
    void makeSet(const std::vector<std::pair<std::string, std::string>>& files, const std::string& par2Options) {
        std::string names;
        for (const auto& [name, bytes] : files) {
            test::writeFile(dir / name, bytes);
            names += " " + name;
        }
        ASSERT_TRUE(test::par2Create(dir.path(), par2Options, names));
        fs::create_directories(dir / "away");
        for (const auto& f : files) fs::rename(dir / f.first, dir / "away" / f.first);
    }
    void addSet() {
        thread->AddJob(decodedPar2(dir / "set.par2"));
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (ClassifyPar2Name(e.path().string()) == Par2VolumeFile) thread->AddJob(decodedPar2(e.path()));
    }
    // The decoder's hand-over of a data file with these bytes (written to disk first).
    void decode(const std::string& name, const std::string& bytes, bool last, std::int64_t blockSize = 0) {
        test::writeFile(dir / name, bytes);
        thread->decodedFile(decodedWithCrcs(dir / name, bytes, last, blockSize));
    }
    void expectFileRowsGreen() {
        ASSERT_NE(setRow(), nullptr);
        for (const auto& c : setRow()->children) {
            if (c->kind == Par2ViewRow::FileRow) {
                EXPECT_EQ(c->status, 2) << c->name;
            }
        }
    }

    TempDir dir;
    TOptions options;
    Par2View view;
    std::unique_ptr<TPar2thread> thread;
};

}  // namespace

// Block sizes on the 4 KiB grid need no read at all, nor do others when the decoder knew
// the block size; else at most the chunk at each block edge is read, a small part of the file.
TEST_F(Par2CrcMatchTest, IntactPostIsCompleteWithoutReadingItsData) {
    struct Case {
        const char* options;
        std::int64_t knownBlockSize;
        std::int64_t maxRead;
    };
    for (const Case& c : {Case{"-s16384 -c4", 0, 0}, Case{"-s100000 -c4", 0, 24 * 4096},
                          Case{"-s65540 -c2", 0, 40 * 4096}, Case{"-s100000 -c4", 100000, 0},
                          Case{"-s65540 -c2", 65540, 0}}) {
        SCOPED_TRACE(c.options);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        view = Par2View();
        const std::string a = test::randomBytes(700001, 1), b = test::randomBytes(300000, 2);
        makeSet({{"a.bin", a}, {"b.bin", b}}, c.options);
        start();
        addSet();
        waitIdle();
        const std::int64_t before = TPar2::DataBytesRead();
        decode("a.bin", a, false, c.knownBlockSize);
        decode("b.bin", b, true, c.knownBlockSize);
        waitIdle();
        EXPECT_LE(TPar2::DataBytesRead() - before, c.maxRead);
        ASSERT_NE(setRow(), nullptr);
        EXPECT_EQ(setRow()->status, SetComplete);
        expectFileRowsGreen();
        for (const auto& line : logLines()) EXPECT_EQ(line.find("Repairing"), std::string::npos) << line;
        EXPECT_TRUE(par2VerifiesIntact(dir.path()));
        thread->Stop();
        thread.reset();
    }
}

// The set comes after its files: they wait with their CRCs and are found whole when it comes.
TEST_F(Par2CrcMatchTest, SetArrivingAfterTheDataFilesMatchesTheirCrcs) {
    const std::string a = test::randomBytes(500000, 3), b = test::randomBytes(81920, 4);
    makeSet({{"a.bin", a}, {"b.bin", b}}, "-s8192 -c2");
    start();
    const std::int64_t before = TPar2::DataBytesRead();
    decode("a.bin", a, false);
    decode("b.bin", b, false);
    waitIdle();
    EXPECT_TRUE(view.sets().empty());
    addSet();
    thread->decodedFile(Par2Job::collectionCheck(decodedPar2(dir / "set.par2"), dir.path().string()));
    waitIdle();
    EXPECT_EQ(TPar2::DataBytesRead() - before, 0);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetComplete);
    expectFileRowsGreen();
}

// What was decoded damaged has a block whose CRC differs: the file is scanned, the set is
// repaired by the tool as before, and par2 v finds the result intact.
TEST_F(Par2CrcMatchTest, DamagedBlockIsScannedAndRepairedAsBefore) {
    const std::string a = test::randomBytes(400000, 5);
    makeSet({{"a.bin", a}}, "-s8192 -c8");
    std::string broken = a;
    for (int i = 0; i < 100; ++i) broken[200000 + i] ^= 0x5A;
    start();
    addSet();
    waitIdle();
    const std::int64_t before = TPar2::DataBytesRead();
    decode("a.bin", broken, true);
    waitIdle();
    EXPECT_GE(TPar2::DataBytesRead() - before, 400000);  // scanned
    const auto lines = logLines();
    const std::string quotedPath = "\"" + (dir / "set.par2").string() + "\"";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return endsWith(l, quotedPath + " Par2 repair successful");
    })) << join(lines, "\n");
    EXPECT_EQ(test::readFile(dir / "a.bin"), a);
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->status, SetComplete);
    EXPECT_TRUE(par2VerifiesIntact(dir.path()));
}

// Two files of the set share a size: each is matched to its own description. A file of that
// size that is none of them matches nothing and is scanned; the set still lacks the other file.
TEST_F(Par2CrcMatchTest, SameSizeWithOtherCrcsIsNoMatch) {
    const std::string a = test::randomBytes(163840, 6), b = test::randomBytes(163840, 7);
    const std::string stranger = test::randomBytes(163840, 8);
    makeSet({{"a.bin", a}, {"b.bin", b}}, "-s16384 -c2");
    options.PAR2Repairing = false;
    start();
    addSet();
    waitIdle();
    decode("b.bin", b, false);
    waitIdle();
    ASSERT_NE(setRow(), nullptr);
    EXPECT_EQ(setRow()->blocksA, 10 + 2);  // b's blocks and the two recovery blocks
    for (const auto& c : setRow()->children) {
        if (c->kind != Par2ViewRow::FileRow) continue;
        if (c->name == "b.bin") EXPECT_EQ(c->status, 2);
        else EXPECT_NE(c->status, 2) << c->name;
    }

    const std::int64_t before = TPar2::DataBytesRead();
    decode("c.bin", stranger, true);
    waitIdle();
    EXPECT_GE(TPar2::DataBytesRead() - before, 163840);  // scanned, nothing found
    EXPECT_EQ(setRow()->blocksA, 10 + 2);
    EXPECT_NE(setRow()->status, SetComplete);
}
