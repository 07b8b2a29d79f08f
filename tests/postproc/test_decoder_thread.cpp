/*
 * Runs TDecoderThread on real part files and checks what it writes, logs and reports. Each test
 * writes parts as part.N files under temp/<id>, queues them with AddtoDecoderthread and pumps the
 * main thread until the RecordingHost has collected enough DecodeReports. Log lines are read back
 * from LogQueue with their " [Dec] " tag stripped. The cases cover yEnc, UUencode, base64 and
 * unknown content, missing and unreadable parts, naming and case rules, CRC and MD5 data, the
 * working file vexlo.temp, the order of rename and part deletion, the disk-space wait and output
 * above 4 GiB.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/Md5.h"
#include "postproc/DecoderThread.h"
#include "DecoderRig.h"
#include "support/ArticleEncoders.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::writeFile;
using vexlo::test::PumpedMainThread;
using vexlo::test::RecordingHost;
using vexlo::test::yencPart;
namespace fs = std::filesystem;

namespace {

class DecoderThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reports come back through the main thread, which these tests pump themselves, so a
        // pumped one is installed here and the previous one restored in TearDown. The log queue is
        // emptied so that lines from earlier tests are not matched.
        prev_ = MainThread::install(&main_);
        LogQueue::instance().takeAll();
        out_ = dir_ / "dl";
        fs::create_directories(out_);
        host_.secondary = dir_ / "secondary";
        fs::create_directories(host_.secondary);
    }
    void TearDown() override {
        if (thread_) {
            // The thread must be stopped and seen finished before the fixture's folders and host
            // are destroyed.
            thread_->terminate();
            main_.pumpUntil([&] { return thread_->finished(); });
            thread_.reset();
        }
        MainThread::install(prev_);
    }

    void start(std::function<std::int64_t(const fs::path&)> probe = {}) {
        // A 2 ms retry delay keeps requeued jobs quick. The optional probe replaces the free-space
        // query with the test's own byte count.
        thread_ = std::make_unique<TDecoderThread>(host_);
        thread_->setRetryDelay(std::chrono::milliseconds(2));
        if (probe) thread_->setFreeSpaceProbe(std::move(probe));
        thread_->start();
    }

    fs::path partDir(const std::string& id) { return dir_ / "temp" / id; }
    void writePart(const std::string& id, int i, const std::string& body) {
        // Parts are numbered from 1 and named part.1, part.2 and so on, inside the job's own
        // folder.
        fs::create_directories(partDir(id));
        writeFile(partDir(id) / ("part." + std::to_string(i)), body);
    }
    void add(const std::string& id, int n, const std::string& subject = "subject") {
        // Queues parts 1 to n from the job's folder, with out_ as the output folder.
        thread_->AddtoDecoderthread(partDir(id).string(), out_.string(), id, subject, n);
    }
    // A part the thread cannot read (a link to a folder), later swapped for a real one in one step.
    void unreadablePart(const std::string& id, int i) {
        // A symlink to a folder exists under the part's name but cannot be read as a file.
        fs::create_directories(partDir(id));
        fs::create_directories(dir_ / "afolder");
        fs::create_symlink(dir_ / "afolder", partDir(id) / ("part." + std::to_string(i)));
    }
    void replacePart(const std::string& id, int i, const std::string& body) {
        // Writing elsewhere and then renaming makes the part appear complete in one step, so the
        // retrying thread never reads a half-written file.
        writeFile(dir_ / "replacement", body);
        fs::rename(dir_ / "replacement", partDir(id) / ("part." + std::to_string(i)));
    }
    // Pumps until n reports have arrived, and returns false if pumpUntil gives up first.
    bool waitReports(std::size_t n) { return main_.pumpUntil([&] { return host_.reports.size() >= n; }); }

    // Log texts (after the " [Dec] " tag) seen so far.
    std::vector<std::string> logs() {
        // New entries are added to seen_, so later checks still see lines that earlier calls
        // already drained. 7 is the length of " [Dec] ".
        for (auto& n : LogQueue::instance().takeAll()) {
            const auto p = n.text.find(" [Dec] ");
            seen_.push_back({p == std::string::npos ? n.text : n.text.substr(p + 7), n.level});
        }
        std::vector<std::string> t;
        for (auto& s : seen_) t.push_back(s.first);
        return t;
    }
    // A level of -1 accepts any level.
    bool logged(const std::string& text, int level = -1) {
        logs();
        for (auto& s : seen_)
            if (s.first == text && (level < 0 || s.second == level)) return true;
        return false;
    }
    bool loggedPrefix(const std::string& prefix) {
        for (auto& t : logs())
            if (startsWith(t, prefix)) return true;
        return false;
    }

    TempDir dir_;
    fs::path out_;
    PumpedMainThread main_;
    MainThread* prev_ = nullptr;
    RecordingHost host_;
    std::unique_ptr<TDecoderThread> thread_;
    std::vector<std::pair<std::string, int>> seen_;
};

}  // namespace

TEST_F(DecoderThreadTest, AllPartsMissingReportsNoFile) {
    // An empty part folder while three parts are expected. Nothing is decoded, and the report has
    // no path and no MD5. Both error lines are logged, the folder is removed and the thread goes
    // idle.
    start();
    fs::create_directories(partDir("a"));
    add("a", 3, "Lost post");
    ASSERT_TRUE(waitReports(1));
    const DecodeReport& r = host_.reports[0];
    EXPECT_EQ(r.id, "a");
    EXPECT_TRUE(r.notDecoded);
    EXPECT_TRUE(r.outputPath.empty());
    EXPECT_FALSE(r.md5.has_value());
    EXPECT_TRUE(logged("No files found", LogError));
    EXPECT_TRUE(logged("Subject: Lost post", LogError));
    EXPECT_FALSE(fs::exists(partDir("a")));
    EXPECT_TRUE(main_.pumpUntil([&] { return thread_->idle(); }));
}

TEST_F(DecoderThreadTest, UnknownPartsMovedAsTextWithXSuffix) {
    start();
    // Plain text is no known encoding, so each part is moved as its own file. The subject a:b
    // gives the name ab, and an x is added per taken name before .txt: ab.txt, abx.txt, abxx.txt.
    // The report names the last file moved.
    for (int i = 1; i <= 3; ++i) writePart("u", i, "plain text " + std::to_string(i) + "\r\n");
    add("u", 3, "a:b");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(out_ / "ab.txt"), "plain text 1\r\n");
    EXPECT_EQ(readFile(out_ / "abx.txt"), "plain text 2\r\n");
    EXPECT_EQ(readFile(out_ / "abxx.txt"), "plain text 3\r\n");
    EXPECT_TRUE(host_.reports[0].notDecoded);
    EXPECT_EQ(host_.reports[0].outputPath, (out_ / "abxx.txt").string());
    EXPECT_TRUE(loggedPrefix("Unknown encoder, file parts moved to " + out_.string() + " in "));
    // The subject is logged only when no usable name came from it. a:b gave one; /// is reduced to
    // nothing, so the fallback noname.txt is used.
    EXPECT_FALSE(logged("Subject: a:b"));
    EXPECT_FALSE(fs::exists(partDir("u")));

    writePart("n", 1, "x\r\n");
    add("n", 1, "///");
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(host_.reports[1].outputPath, (out_ / "noname.txt").string());
    EXPECT_TRUE(logged("Subject: ///"));
}

TEST_F(DecoderThreadTest, YencFileDecodesWithMd5AndProgress) {
    writeFile(out_ / "Movie.PAR2", "index");
    start();
    // Three yEnc parts of 100000, 100000 and 50000 bytes, at one-based offsets 1, 100001 and
    // 200001 of a 250000-byte movie.mkv.
    const std::string data = test::randomBytes(250000, 1);
    for (int i = 0; i < 3; ++i) {
        const std::size_t off = i * 100000;
        const std::string piece = data.substr(off, 100000);
        writePart("y", i + 1, yencPart(piece, i + 1, off + 1, data.size(), "movie.mkv"));
    }
    add("y", 3);
    ASSERT_TRUE(waitReports(1));
    const DecodeReport& r = host_.reports[0];
    EXPECT_FALSE(r.notDecoded);
    EXPECT_EQ(r.outputPath, (out_ / "movie.mkv").string());
    EXPECT_EQ(readFile(out_ / "movie.mkv"), data);
    const auto md5 = Md5::of(data.data(), data.size());
    EXPECT_EQ(r.md5, md5);
    EXPECT_TRUE(loggedPrefix("Yenc file movie.mkv decoded in "));
    EXPECT_FALSE(fs::exists(partDir("y")));
    EXPECT_FALSE(fs::exists(out_ / "vexlo.temp"));
    // Every progress report carries this job's id and a percentage from 0 to 100.
    for (const auto& [id, pct] : host_.progress) {
        EXPECT_EQ(id, "y");
        EXPECT_TRUE(pct >= 0 && pct <= 100);
    }
}

// The report carries the CRCs of what was written: the whole file's when every part was
// there, and no answer across a missing part's gap, whatever the encoding.
TEST_F(DecoderThreadTest, ReportCarriesTheCrcsOfTheBytesWritten) {
    // With CorrectPartOffset on, part 3 of gap is written at its own offset even though part 2 is
    // missing.
    host_.options.CorrectPartOffset = true;
    start();
    const std::string data = test::randomBytes(250000, 30);
    for (int i = 0; i < 3; ++i)
        writePart("all", i + 1, yencPart(data.substr(i * 100000, 100000), i + 1, i * 100000 + 1, data.size(), "all.bin"));
    add("all", 3);
    // gap lacks part 2, so bytes 100000 to 199999 are never written.
    writePart("gap", 1, yencPart(data.substr(0, 100000), 1, 1, data.size(), "gap.bin"));
    writePart("gap", 3, yencPart(data.substr(200000), 3, 200001, data.size(), "gap.bin"));
    add("gap", 3);
    const std::string uuData = test::randomBytes(9000, 31);
    // A single-part UU file: a begin line, the data lines, the zero-length line and end.
    writePart("uu", 1, "begin 644 uu.bin\r\n" + test::uuLines(uuData) + "`\r\nend\r\n");
    add("uu", 1);
    ASSERT_TRUE(waitReports(3));
    // CRC-32 of a string starting from 0, the same function the report's values are compared
    // against.
    const auto crcOf = [](const std::string& s) { return Crc32Update(0, s.data(), s.size()); };
    ASSERT_TRUE(host_.reports[0].crcs);
    EXPECT_EQ(host_.reports[0].crcs->crc(0, 250000), crcOf(data));
    ASSERT_TRUE(host_.reports[1].crcs);
    // A range that crosses the gap has no answer. The ranges asked next stop at 98304 (12 × 8192,
    // below part 1's end at 100000) and start at 204800 (25 × 8192, above part 3's start at
    // 200000), so neither touches the missing bytes.
    EXPECT_FALSE(host_.reports[1].crcs->crc(0, 250000));
    EXPECT_EQ(host_.reports[1].crcs->crc(0, 98304), crcOf(data.substr(0, 98304)));
    EXPECT_EQ(host_.reports[1].crcs->crc(204800, 45200), crcOf(data.substr(204800)));
    ASSERT_TRUE(host_.reports[2].crcs);
    EXPECT_EQ(host_.reports[2].crcs->crc(0, 9000), crcOf(uuData));
}

// With a set's index file already in the folder, the CRCs keep its block edges: every
// block of a large file is answered with no read.
TEST_F(DecoderThreadTest, CrcsKeepTheBlockEdgesOfASetInTheFolder) {
    // The par2 tool creates a set for other.bin with 100000-byte blocks, so its index file is in
    // the output folder before big.bin is decoded.
    if (!test::haveProgram("par2")) FAIL() << "the par2 tool is not installed";
    writeFile(out_ / "other.bin", test::randomBytes(300000, 32));
    ASSERT_TRUE(test::par2Create(out_, "-s100000 -c2 -n1", "other.bin"));
    start();
    // 1200001 bytes make 13 blocks of 100000, and the last block holds one byte.
    const std::string data = test::randomBytes(1200001, 33);
    writePart("big", 1, yencPart(data.substr(0, 600000), 1, 1, data.size(), "big.bin"));
    writePart("big", 2, yencPart(data.substr(600000), 2, 600001, data.size(), "big.bin"));
    add("big", 2);
    ASSERT_TRUE(waitReports(1));
    ASSERT_TRUE(host_.reports[0].crcs);
    for (std::size_t at = 0; at < data.size(); at += 100000) {
        const std::size_t len = std::min<std::size_t>(100000, data.size() - at);
        // A PAR2 block CRC covers the block padded with zeros to full size, so the expected value
        // is taken over the padded copy.
        std::string padded = data.substr(at, len);
        padded.resize(100000, '\0');
        EXPECT_EQ(host_.reports[0].crcs->blockCrc(static_cast<std::int64_t>(at), static_cast<std::int64_t>(len), 100000),
                  Crc32Update(0, padded.data(), padded.size()))
            << at;
    }
}

// Files below 1 MiB carry their MD5; larger ones only their block CRCs, also when a
// .par2 file lies in the output folder.
TEST_F(DecoderThreadTest, Md5OnlyForSmallFilesLargerOnesCarryBlockCrcs) {
    struct Case {
        std::size_t size;
        const char* par2;  // a file put into the output folder first, or none
        bool md5;
    };
    // 1200000 bytes exceed 1 MiB (1048576) and get no MD5, with or without a .par2 volume present.
    // 900000 bytes are below it and do get one.
    const Case cases[] = {{1200000, nullptr, false}, {1200000, "set.vol03+04.PAR2", false}, {900000, nullptr, true}};
    start();
    int job = 0;
    for (const Case& c : cases) {
        // The output folder is emptied so that each case sees only its own .par2 file.
        for (const auto& e : fs::directory_iterator(out_)) fs::remove(e.path());
        if (c.par2) writeFile(out_ / c.par2, "volume");
        const std::string data = test::randomBytes(c.size, 20 + job);
        const std::string id = "m" + std::to_string(job);
        writePart(id, 1, yencPart(data.substr(0, 600000), 1, 1, data.size(), "f.bin"));
        writePart(id, 2, yencPart(data.substr(600000), 2, 600001, data.size(), "f.bin"));
        add(id, 2);
        // Waiting for the count after each job keeps reports.back() equal to this case's report.
        ASSERT_TRUE(waitReports(++job));
        const DecodeReport& r = host_.reports.back();
        EXPECT_EQ(readFile(r.outputPath), data);
        const auto md5 = Md5::of(data.data(), data.size());
        EXPECT_EQ(r.md5, c.md5 ? std::optional(md5) : std::nullopt)
            << c.size << " bytes, " << (c.par2 ? c.par2 : "no .par2 file");
        ASSERT_TRUE(r.crcs);
        // Whatever the MD5 outcome, the CRC over the whole file is always available.
        EXPECT_EQ(r.crcs->crc(0, static_cast<std::int64_t>(data.size())), Crc32Update(0, data.data(), data.size()))
            << c.size << " bytes";
    }
}

// A crash in the middle must never leave a half-written file under the real name, and the
// working file a crash left behind is simply replaced by the next decode.
TEST_F(DecoderThreadTest, FileAppearsUnderItsNameOnlyWhenComplete) {
    // A stale working file larger than the output, as a crash would leave behind.
    writeFile(out_ / "vexlo.temp", std::string(700000, 'z'));
    bool seenEarly = false;
    // Each progress callback records whether clip.avi already exists, which would mean a partial
    // file under its final name.
    host_.onProgress = [&] { seenEarly = seenEarly || fs::exists(out_ / "clip.avi"); };
    start();
    const std::string data = test::randomBytes(300000, 7);
    for (int i = 0; i < 3; ++i)
        writePart("c", i + 1, yencPart(data.substr(i * 100000, 100000), i + 1, i * 100000 + 1, data.size(), "clip.avi"));
    add("c", 3);
    ASSERT_TRUE(waitReports(1));
    EXPECT_FALSE(seenEarly);
    // Exact contents show the stale 700000-byte working file was cut to the new 300000 bytes, not
    // just overwritten at the front.
    EXPECT_EQ(readFile(out_ / "clip.avi"), data);
    EXPECT_FALSE(fs::exists(out_ / "vexlo.temp"));
}

// The parts are the only complete copy until the file has its name: deleting one earlier
// and crashing before the rename made the next run decode a file with parts missing.
TEST_F(DecoderThreadTest, PartsStayUntilTheFileHasItsName) {
    struct Case {
        const char* id;
        const char* name;
        std::function<std::string(int)> part;  // the article of part i (1-3)
    };
    // 5400 bytes make three parts of 1800 bytes, each 40 full UU lines of 45 bytes, so no part
    // ends in a short line.
    const std::string data = test::randomBytes(3 * 45 * 40, 8);  // three parts of whole UU lines
    auto third = [&](int i) { return data.substr((i - 1) * data.size() / 3, data.size() / 3); };
    const Case cases[] = {
        {"y", "clip.avi",
         [&](int i) {
             return yencPart(third(i), i, (i - 1) * data.size() / 3 + 1, data.size(), "clip.avi");
         }},
        {"u", "text.bin",
         [&](int i) {
             return (i == 1 ? "begin 644 text.bin\r\n" : "") + test::uuLines(third(i)) +
                    (i == 3 ? "`\r\nend\r\n" : "");
         }},
    };
    start();
    std::size_t reports = 0;
    for (const Case& c : cases) {
        for (int i = 1; i <= 3; ++i) writePart(c.id, i, c.part(i));
        // The descriptor is non-blocking, so the read loop below ends once the queue is drained.
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Watches for files moved into the output folder and for deletions in this job's part
        // folder, on one descriptor.
        const int outWatch = ::inotify_add_watch(fd, out_.c_str(), IN_MOVED_TO);
        const int partWatch = ::inotify_add_watch(fd, partDir(c.id).c_str(), IN_DELETE);
        ASSERT_GE(outWatch, 0);
        ASSERT_GE(partWatch, 0);
        add(c.id, 3);
        ASSERT_TRUE(waitReports(++reports));
        EXPECT_EQ(readFile(out_ / c.name), data) << c.name;
        // One queue for both folders keeps the events in the order they happened.
        std::vector<std::string> order;
        alignas(inotify_event) char buf[8192];
        // Events vary in length: each is the fixed header plus len bytes of name, so p advances by
        // both.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const std::string name = e->len ? e->name : "";
                if (e->wd == outWatch && name == c.name) order.push_back("renamed");
                if (e->wd == partWatch && startsWith(name, "part.")) order.push_back("deleted " + name);
                p += sizeof(inotify_event) + e->len;
            }
        ::close(fd);
        // One rename and three part deletions, with the rename first.
        ASSERT_EQ(order.size(), 4u) << c.name;
        EXPECT_EQ(order.front(), "renamed") << c.name;
        EXPECT_FALSE(fs::exists(partDir(c.id)));
    }
}

TEST_F(DecoderThreadTest, TwoFilesOfTheSameName) {
    start();
    // Both parts announce a.rar, so the second job finds the name taken and writes a.rarx.
    writePart("r1", 1, yencPart("first", 1, 1, 5, "a.rar"));
    writePart("r2", 1, yencPart("second", 1, 1, 6, "a.rar"));
    add("r1", 1);
    add("r2", 1);
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(readFile(out_ / "a.rar"), "first");
    EXPECT_EQ(readFile(out_ / "a.rarx"), "second");
    EXPECT_EQ(host_.reports[1].outputPath, (out_ / "a.rarx").string());
}

TEST_F(DecoderThreadTest, CorrectPartOffsetWithAMissingPart) {
    const std::string data = test::randomBytes(3000, 2);
    // Each pass starts its own thread and stops it at the end.
    for (bool correct : {true, false}) {
        SCOPED_TRACE(correct ? "CorrectPartOffset on" : "CorrectPartOffset off");
        host_.options.CorrectPartOffset = correct;
        host_.reports.clear();
        start();
        const std::string id = correct ? "on" : "off";
        // Part 2, bytes 1001 to 2000 one-based, is missing.
        writePart(id, 1, yencPart(data.substr(0, 1000), 1, 1, 3000, id + ".bin"));
        writePart(id, 3, yencPart(data.substr(2000), 3, 2001, 3000, id + ".bin"));
        add(id, 3);
        ASSERT_TRUE(waitReports(1));
        const std::string got = readFile(out_ / (id + ".bin"));
        // With the option on, part 3 is written at its offset and the gap stays as 1000 zero
        // bytes. With it off, parts are appended in order and the file is 1000 bytes short.
        if (correct) {
            EXPECT_EQ(got, data.substr(0, 1000) + std::string(1000, '\0') + data.substr(2000));
        } else {
            EXPECT_EQ(got, data.substr(0, 1000) + data.substr(2000));
        }
        EXPECT_TRUE(logged("File " + id + ".bin is missing part 2", LogError));
        thread_->terminate();
        main_.pumpUntil([&] { return thread_->finished(); });
        thread_.reset();
    }
}

TEST_F(DecoderThreadTest, CaseOptionsAndCrcCheck) {
    struct Row {
        // badCrc gives the part a trailer CRC that the data does not match; the logged line shows
        // expected 00000000. This makes the file broken.
        bool upper, lower, badCrc;
        const char* name;
    };
    // Uppercase applies only to a broken file with Uppercasebrokenfile on, and lowercase only to
    // an intact file with LowercaseOKfile on. Every other row keeps the header's MiXed.Bin.
    const Row rows[] = {
        {true, false, true, "MIXED.BIN"},
        {true, false, false, "MiXed.Bin"},
        {false, true, false, "mixed.bin"},
        {false, true, true, "MiXed.Bin"},
        {false, false, true, "MiXed.Bin"},
    };
    start();
    std::size_t n = 0;
    for (const Row& r : rows) {
        host_.options.Uppercasebrokenfile = r.upper;
        host_.options.LowercaseOKfile = r.lower;
        const std::string id = "c" + std::to_string(n);
        writePart(id, 1, yencPart("payload", 1, 1, 7, "MiXed.Bin", r.badCrc));
        add(id, 1);
        ASSERT_TRUE(waitReports(++n));
        EXPECT_EQ(fs::path(host_.reports.back().outputPath).filename().string(), r.name) << id;
        EXPECT_EQ(readFile(host_.reports.back().outputPath), "payload");
        // Removed so that the next row's output of the same name is not given an x suffix.
        fs::remove(host_.reports.back().outputPath);
    }
    EXPECT_TRUE(logged("File MiXed.Bin part 1 failed crc check [Expected 00000000 / Calculated " +
                           hex8(Crc32Update(0, "payload", 7)) + "]",
                       LogError));
}

TEST_F(DecoderThreadTest, CaseChangeNeverReplacesAnotherFile) {
    // Lowercasing BIG.bin would collide with the existing big.bin. The existing file keeps its
    // content, and the new one is found through the report's path.
    host_.options.LowercaseOKfile = true;
    start();
    writeFile(out_ / "big.bin", "keep me");
    writePart("k", 1, yencPart("new", 1, 1, 3, "BIG.bin"));
    add("k", 1);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(out_ / "big.bin"), "keep me");
    EXPECT_EQ(readFile(host_.reports[0].outputPath), "new");
}

TEST_F(DecoderThreadTest, NamelessYencBecomesNonameYnc) {
    start();
    for (int k = 0; k < 2; ++k) {
        const std::string id = "nn" + std::to_string(k);
        // A yEnc header with no name field yields noname.ync, and the second such file yields
        // noname.yncx.
        writePart(id, 1, "=ybegin size=3 line=128\r\n" + test::yencLines("abc") + "=yend size=3\r\n");
        add(id, 1, "some subject");
        ASSERT_TRUE(waitReports(k + 1));
    }
    EXPECT_EQ(readFile(out_ / "noname.ync"), "abc");
    EXPECT_EQ(readFile(out_ / "noname.yncx"), "abc");
    EXPECT_FALSE(fs::exists(out_ / "vexlo.temp"));
    EXPECT_TRUE(logged("Subject: some subject"));
    EXPECT_TRUE(loggedPrefix("Yenc file noname.yncx decoded in "));
}

TEST_F(DecoderThreadTest, HeaderNamesNeverLeaveTheOutputFolder) {
    start();
    // Header names go through the same reduction as outputFileName. Path parts are stripped, ..
    // becomes empty and falls back to noname.ync, and the 304-character name is cut to 240
    // characters, losing .bin.
    const std::pair<std::string, std::string> rows[] = {
        {"../../escape.bin", "....escape.bin"},
        {"/etc/passwd", "etcpasswd"},
        {"..", "noname.ync"},
        {std::string(300, 'n') + ".bin", std::string(240, 'n')},
    };
    std::size_t n = 0;
    for (const auto& [header, file] : rows) {
        const std::string id = "e" + std::to_string(n);
        writePart(id, 1, yencPart("x", 1, 1, 1, header));
        add(id, 1);
        ASSERT_TRUE(waitReports(++n));
        const fs::path p = host_.reports.back().outputPath;
        EXPECT_EQ(p.parent_path(), out_) << header;
        EXPECT_EQ(p.filename().string(), file) << header;
        EXPECT_EQ(readFile(p), "x");
    }
    // Neither the temp folder's parent nor its grandparent received a file from the ../ name.
    EXPECT_FALSE(fs::exists(dir_ / "escape.bin"));
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "escape.bin"));
}

TEST_F(DecoderThreadTest, UnreadablePartGoesBackBehindOtherJobs) {
    start();
    // The thread cannot read part.1, so it logs the part as locked and requeues the job behind
    // later ones after the retry delay.
    unreadablePart("bad", 1);
    add("bad", 1);
    ASSERT_TRUE(main_.pumpUntil([&] { return logged("File " + partDir("bad").string() + "/part.1 is locked by another program!", LogError); }));
    EXPECT_TRUE(logged("Retrying in 5 seconds", LogError));
    writePart("good", 1, yencPart("fine", 1, 1, 4, "good.bin"));
    // The good job, queued after the failing one, is reported first.
    add("good", 1);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(host_.reports[0].id, "good");
    // Once readable the job goes through.
    replacePart("bad", 1, yencPart("late", 1, 1, 4, "late.bin"));
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(host_.reports[1].id, "bad");
    EXPECT_EQ(readFile(out_ / "late.bin"), "late");
}

TEST_F(DecoderThreadTest, UnloadableLaterYencPartRequeuesAndDeletesTheOutput) {
    start();
    // Part 1 decodes into the output, but part 2 cannot be read. The job is requeued and the
    // partial output deleted, so the retry writes two.bin again instead of two.binx.
    writePart("p", 1, yencPart("one", 1, 1, 6, "two.bin"));
    unreadablePart("p", 2);
    add("p", 2);
    ASSERT_TRUE(main_.pumpUntil([&] { return logged("File " + partDir("p").string() + "/part.2 is locked by another program!"); }));
    EXPECT_TRUE(host_.reports.empty());
    // Part 2 holds bytes 4 to 6, one-based, of the six-byte file.
    replacePart("p", 2, yencPart("two", 2, 4, 6, "two.bin"));
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(host_.reports[0].outputPath, (out_ / "two.bin").string());
    EXPECT_EQ(readFile(out_ / "two.bin"), "onetwo");
    EXPECT_FALSE(fs::exists(out_ / "two.binx"));
}

TEST_F(DecoderThreadTest, ErrorInAJobIsLoggedWithTraceAndRetried) {
    start();
    // A folder named vexlo.temp makes the line decoders fail to open their output.
    fs::create_directories(out_ / "vexlo.temp");
    const std::string uuData = test::randomBytes(90, 5);
    writePart("x", 1, "begin 644 uu.bin\r\n" + test::uuLines(uuData) + "`\r\nend\r\n");
    add("x", 1);
    // The exception is logged first, followed by a trace line describing the job's parts and
    // encoding.
    ASSERT_TRUE(main_.pumpUntil([&] { return loggedPrefix("Exception "); }));
    EXPECT_TRUE(main_.pumpUntil([&] { return loggedPrefix("Firstpart=1;NumOfParts=1;Encoding=Uuencode;"); }));
    // Removing the blocking folder lets the retried job finish.
    fs::remove(out_ / "vexlo.temp");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(out_ / "uu.bin"), uuData);
}

TEST_F(DecoderThreadTest, LineDecoderAssembly) {
    // Part 2 is missing, so the file is broken and Uppercasebrokenfile renames it JOINED.BIN. The
    // missing-part line uses the header's name, and the decoded line uses the final name.
    host_.options.Uppercasebrokenfile = true;
    start();
    // Parts 1 and 3 of a UUencoded file; the name comes from the first part that has one.
    const std::string one = test::randomBytes(45, 6), three = test::randomBytes(50, 7);
    writePart("uu", 1, "begin 644 joined.bin\r\n" + test::uuLines(one));
    writePart("uu", 3, test::uuLines(three) + "`\r\nend\r\n");
    add("uu", 3);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(host_.reports[0].outputPath, (out_ / "JOINED.BIN").string());
    EXPECT_EQ(readFile(out_ / "JOINED.BIN"), one + three);
    EXPECT_TRUE(logged("File joined.bin is missing part 2", LogError));
    EXPECT_TRUE(loggedPrefix("Uuencode file JOINED.BIN decoded in "));


    // No name announced: the fallback, and a longer earlier vexlo.temp is cut to size.
    writeFile(out_ / "vexlo.temp", std::string(100, 'z'));
    // Four base64 characters decode to 3 bytes and a 76-character line to 57. The output is
    // therefore 60 bytes, shorter than the 100-byte stale working file.
    writePart("b", 1, "QUJD\r\n" + std::string(76, 'Q') + "\r\n");
    add("b", 1, "b64 post");
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(host_.reports[1].outputPath, (out_ / "noname.b64").string());
    EXPECT_EQ(readFile(out_ / "noname.b64").size(), 3u + 57u);
    EXPECT_TRUE(logged("Subject: b64 post"));
    const std::string b64 = readFile(out_ / "noname.b64");
    const auto md5 = Md5::of(b64.data(), b64.size());
    // 60 bytes is below 1 MiB, so the report carries the MD5 of the bytes written.
    EXPECT_EQ(host_.reports[1].md5, md5);
}

TEST_F(DecoderThreadTest, MissingOutputFolderSwitchesToSecondary) {
    start();
    // A plain file named blocker makes blocker/sub impossible to create. The thread logs three
    // errors and writes to the host's secondary folder.
    writeFile(dir_ / "blocker", "a file, not a folder");
    writePart("s", 1, yencPart("data", 1, 1, 4, "s.bin"));
    thread_->AddtoDecoderthread(partDir("s").string(), (dir_ / "blocker" / "sub").string(), "s", "subj", 1);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(host_.reports[0].outputPath, (host_.secondary / "s.bin").string());
    EXPECT_TRUE(logged("Failed creating dir [" + (dir_ / "blocker" / "sub").string() + "]", LogError));
    EXPECT_TRUE(logged("Primary dir could not be created [" + (dir_ / "blocker" / "sub").string() + "]", LogError));
    EXPECT_TRUE(logged("Using secondary dir [" + host_.secondary.string() + "]", LogError));
}

TEST_F(DecoderThreadTest, DiskSpaceWaitReleasedByFreeingSpace) {
    std::atomic<std::int64_t> free{100};
    // The probe reads an atomic that the test changes while the thread runs.
    start([&](const fs::path&) { return free.load(); });
    writePart("d", 1, yencPart(std::string(500, 'q'), 1, 1, 500, "d.bin"));
    add("d", 1);
    // 100 bytes free against 500 needed suspends the thread, and bytesNeeded records the 500.
    ASSERT_TRUE(main_.pumpUntil([&] { return thread_->diskSpaceWait().suspended; }));
    EXPECT_TRUE(logged("Suspending decoder thread! No free space on destination drive " + out_.string(), LogError));
    EXPECT_TRUE(logged("Available 100 bytes, need 500 bytes.", LogError));
    EXPECT_EQ(thread_->diskSpaceWait().bytesNeeded, 500);
    // A new job does not wake it, and a check with too little space keeps it waiting.
    writePart("e", 1, yencPart("e", 1, 1, 1, "e.bin"));
    add("e", 1);
    // Free space equal to the 500 bytes needed still leaves the thread suspended, as the checks
    // below show.
    free = 500;
    thread_->checkDiskSpace();
    // Pumps for a while with no exit condition, giving the thread time to resume if it were going
    // to.
    main_.pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(host_.reports.empty());
    EXPECT_TRUE(thread_->diskSpaceWait().suspended);
    // With 1 MiB free the thread resumes and handles d before e.
    free = 1 << 20;
    thread_->checkDiskSpace();
    EXPECT_TRUE(logged("Resuming thread.", LogHighlight));
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(host_.reports[0].id, "d");
    EXPECT_EQ(readFile(out_ / "d.bin"), std::string(500, 'q'));
    EXPECT_FALSE(thread_->diskSpaceWait().suspended);
}

TEST_F(DecoderThreadTest, TerminateDuringDiskWaitEndsTheThread) {
    // The probe reports 0 bytes, so the first job waits for space.
    start([](const fs::path&) { return std::int64_t{0}; });
    writePart("t", 1, yencPart("t", 1, 1, 1, "t.bin"));
    add("t", 1);
    ASSERT_TRUE(main_.pumpUntil([&] { return thread_->diskSpaceWait().suspended; }));
    thread_->terminate();
    ASSERT_TRUE(main_.pumpUntil([&] { return thread_->finished(); }));
    // Terminating during the wait ends the thread without a report and leaves the part in place.
    EXPECT_TRUE(host_.reports.empty());
    EXPECT_TRUE(fs::exists(partDir("t") / "part.1"));  // decoded again at the next start
}

// Offsets and sizes are 64-bit: a file above 4 GiB made of two sparse-placed parts.
TEST_F(DecoderThreadTest, OutputAboveFourGiBFromSparseParts) {
    host_.options.CorrectPartOffset = true;
    // A probe of 2^50 bytes keeps the disk-space wait out of the way.
    start([](const fs::path&) { return std::int64_t{1} << 50; });
    // 9 << 29 is 4831838208, which is 4.5 GiB. Part 2 starts at one-based offset total - 999, so
    // it covers the last 1000 bytes.
    const std::int64_t total = (std::int64_t{9} << 29) + 1000;  // 4.5 GiB + 1000
    const std::string head = test::randomBytes(1000, 3), tail = test::randomBytes(1000, 4);
    writePart("big", 1, yencPart(head, 1, 1, total, "huge.bin"));
    writePart("big", 2, yencPart(tail, 2, total - 999, total, "huge.bin"));
    add("big", 2);
    ASSERT_TRUE(waitReports(1));
    const fs::path p = out_ / "huge.bin";
    // The size equals total only if offsets and lengths kept all 64 bits; the middle of the file
    // is never written.
    ASSERT_EQ(fs::file_size(p), static_cast<std::uintmax_t>(total));
    std::ifstream in(p, std::ios::binary);
    std::string a(1000, '\0'), b(1000, '\0');
    in.read(a.data(), 1000);
    // Seeks to zero-based total - 1000, where part 2 begins.
    in.seekg(total - 1000);
    in.read(b.data(), 1000);
    EXPECT_EQ(a, head);
    EXPECT_EQ(b, tail);
    fs::remove(p);
}

namespace {

// A 1 MiB tmpfs, unmounted on destruction; mounted() is false where that is not allowed.
struct SmallTmpfs {
    fs::path p;
    bool ok = false;
    // Mounting needs root and the mount command. ok stays false otherwise, and the destructor
    // unmounts only what was mounted.
    explicit SmallTmpfs(fs::path where) : p(std::move(where)) {
        fs::create_directories(p);
        ok = geteuid() == 0 &&
             vexlo::test::runCommand("mount -t tmpfs -o size=1m tmpfs '" + p.string() + "' 2>/dev/null") == 0;
    }
    ~SmallTmpfs() {
        if (ok) vexlo::test::runCommand("umount '" + p.string() + "'");
    }
};

}  // namespace

// Parts of an unknown encoding are moved onto another file system by copying.
TEST_F(DecoderThreadTest, UnknownPartsMovedAcrossFileSystems) {
    SmallTmpfs fs2(dir_ / "other");
    // Without root the test is skipped rather than failed.
    if (!fs2.ok) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // out_ is changed before start, so add uses the tmpfs as the output folder. Moving the parts
    // there cannot be a rename within one file system.
    out_ = fs2.p;
    start();
    writePart("m", 1, "first\r\n");
    writePart("m", 2, "second\r\n");
    add("m", 2, "moved");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(fs2.p / "moved.txt"), "first\r\n");
    EXPECT_EQ(readFile(fs2.p / "movedx.txt"), "second\r\n");
    EXPECT_FALSE(fs::exists(partDir("m")));
    // The thread is stopped here so that it finishes before fs2 unmounts at the end of the scope.
    thread_->terminate();
    main_.pumpUntil([&] { return thread_->finished(); });
    thread_.reset();
}

// The same wait against a real file system: a 1 MiB tmpfs as the output folder.
TEST_F(DecoderThreadTest, DiskSpaceWaitOnARealTmpfs) {
    SmallTmpfs small(dir_ / "small");
    if (!small.ok) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const fs::path mnt = small.p;
    // The 900 KiB filler leaves at most 124 KiB of the 1 MiB free, less than the 300 KiB file
    // needs.
    writeFile(mnt / "filler", std::string(900 * 1024, 'f'));
    out_ = mnt;
    start();
    const std::string data = test::randomBytes(300 * 1024, 8);
    writePart("t", 1, yencPart(data, 1, 1, data.size(), "fits.bin"));
    add("t", 1);
    ASSERT_TRUE(main_.pumpUntil([&] { return thread_->diskSpaceWait().suspended; }));
    EXPECT_TRUE(loggedPrefix("Suspending decoder thread! No free space on destination drive "));
    // Checking again without freeing space keeps the thread suspended. Removing the filler lets
    // the next check resume it.
    thread_->checkDiskSpace();
    EXPECT_TRUE(thread_->diskSpaceWait().suspended);
    fs::remove(mnt / "filler");
    thread_->checkDiskSpace();
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(mnt / "fits.bin"), data);
    // Stopped before small unmounts its tmpfs at the end of the scope.
    thread_->terminate();
    main_.pumpUntil([&] { return thread_->finished(); });
    thread_.reset();
}
