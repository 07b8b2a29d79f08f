// Posts as real ones come, downloaded headless from vexlo-nserv: a recovery volume under
// a name that is not its set's, several RAR archives under random names without PAR2
// (some of them incomplete), and header-encrypted archives whose password comes with the
// NZB, on the command line or in the hand-over to a running instance.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <csignal>
#include <cstdio>

#include "support/NservProcess.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "base/Strings.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

fs::path rarFixtures() {
    const fs::path shared = sharedDir();
    if (shared.empty()) ADD_FAILURE() << "no shared test data (VEXLO_SHARED_DIR): the RAR fixtures are missing";
    const fs::path dir = shared / "testdata" / "rar";
    if (!fs::is_directory(dir)) ADD_FAILURE() << dir << " is missing";
    return dir;
}

// 32 hex digits, no extension, as obfuscated posts name their files.
std::string randomName(const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (auto b : md5Of("random " + name)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
    }
    return out;
}

// The files of that name under a folder (any depth).
std::vector<fs::path> findFiles(const fs::path& root, const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& rel : listFiles(root))
        if (fs::path(rel).filename() == name) out.push_back(root / rel);
    return out;
}

std::string volumeName(const std::string& stem, int digits, int i) {
    char name[96];
    std::snprintf(name, sizeof name, "%s.part%0*d.rar", stem.c_str(), digits, i);
    return name;
}

struct Extracted {
    const char* name;
    const char* sha256;
};
// Entries of the fixtures with their SHA-256 (from the fixtures' manifest).
const Extracted kMultiarchive[] = {
    {"bsdcat_test", "b858933c12f1b907dac93a9428ae266c9fcb95df5cb88586fcd752a05305e1eb"},
    {"bsdtar_test", "30e80423a3ed56cfc27d6fd79e3b40c087d42829aecaec01262e3727762bb2eb"}};
const Extracted kMultiarchiveSolid[] = {
    {"cebula.txt", "1e98540238b2b13d1a22f4f4fa8e2eb6c66e24d46115ffdfafd3f3f981b212e7"},
    {"test.bin", "588870a2dade35c2650fbb7898c9a9c7f21fce7c281198604e8d0c9737f2c375"},
    {"test6.bin", "0b79ce23670b7c2e5a0d4b62f0de7b0c745522be9ed6a9ec70da6991c2f010f2"},
    {"elf-Linux-ARMv7-ls", "e68c62b49184ed764f324fb4722481d60e1bf321b722238d95247f391960605c"}};

void expectExtracted(const fs::path& downloads, const Extracted* begin, const Extracted* end, const std::string& log) {
    for (const Extracted* e = begin; e != end; ++e) {
        const auto found = findFiles(downloads, e->name);
        ASSERT_EQ(found.size(), 1u) << e->name << "\n" << log;
        EXPECT_EQ(sha256Hex(readFile(found[0])), e->sha256) << e->name;
    }
}

Settings unrarSettings(int port, int connections = 4) {
    Settings s = serverSettings(port, connections);
    s["Unrar"]["AutoUnrar"] = "1";
    s["PAR2"]["PAR2cmdpath"] = "par2";
    return s;
}

// Downloads post.nzb of `work` headless to its end; returns the log.
std::string download(const TempDir& work, const Settings& s, const std::vector<std::string>& extra = {}) {
    writeSettings(work / "data", s);
    ChildProcess vexlo;
    std::vector<std::string> args = extra;
    args.push_back((work / "post.nzb").string());
    EXPECT_TRUE(startVexlo(vexlo, work / "data", args, true, work / "vexlo.log"));
    EXPECT_TRUE(vexlo.wait(120s)) << "no end within 120 s\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    return vexlo.output();
}

bool hasLine(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// A line at the error level ("E " on standard error) holding text.
bool hasErrorLine(const std::string& log, const std::string& text) {
    for (const auto& line : vexlo::split(log, '\n'))
        if (line.rfind("E ", 0) == 0 && line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// A recovery volume posted under another name is downloaded at once (its name is no
// volume name, so nothing pauses it) and counted; the repair must be given it, or the
// par2 tool lacks its blocks.
TEST(HeadlessRarSets, RecoveryVolumeUnderAnotherNameGoesToTheRepair) {
    ASSERT_TRUE(haveProgram("par2")) << "the par2 tool is not installed";
    const fs::path rar = rarFixtures();
    for (const char* misnamed : {"", ".par2"}) {
        SCOPED_TRACE(std::string("misnamed volume ending \"") + misnamed + "\"");
        TempDir work;
        const fs::path post = work / "post";
        fs::create_directories(post);
        std::string names;
        for (int i = 1; i <= 8; ++i) {
            fs::copy_file(rar / volumeName("rar5-multiarchive", 2, i), post / volumeName("show", 2, i));
            names += " " + volumeName("show", 2, i);
        }
        // 24 recovery blocks of 2 KiB in three volumes of 8.
        ASSERT_TRUE(par2Create(post, "-s2048 -c24 -n3 -u", names));
        ASSERT_TRUE(fs::exists(post / "set.vol00+8.par2"));
        // 10 blocks lost: more than the misnamed volume holds, so one paused volume is needed too.
        for (const auto& [volume, from, to] : {std::tuple{3, 2048, 14336}, std::tuple{5, 2048, 10240}}) {
            std::string v = readFile(post / volumeName("show", 2, volume));
            for (int i = from; i < to; ++i) v[i] = 0;
            writeFile(post / volumeName("show", 2, volume), v);
        }
        const std::string other = randomName("set.vol00+8.par2") + misnamed;
        fs::rename(post / "set.vol00+8.par2", post / other);

        NservProcess server;
        ASSERT_TRUE(server.start(work.path(), post, work / "post.nzb", {"--article-size", "20000"}));
        // One connection: the files arrive in queue order, so the set is known by set.par2
        // whatever the load (a misnamed ".par2" decoded first would name the set).
        const std::string log = download(work, unrarSettings(server.port(), 1));

        const fs::path downloads = work / "data" / "download";
        EXPECT_TRUE(hasLine(log, "set.par2 unpaused 8 blocks")) << log;
        // The first repair has every block it was counted: no second round of unpausing.
        EXPECT_EQ(log.find("unpaused"), log.rfind("unpaused")) << log;
        EXPECT_FALSE(hasLine(log, "more recovery blocks; repairing again")) << log;
        EXPECT_TRUE(hasLine(log, "Par2 repair successful")) << log;
        EXPECT_FALSE(hasLine(log, "Par2 repair failed")) << log;
        EXPECT_TRUE(hasLine(log, "show.part01.rar\" unrar finished")) << log;
        expectExtracted(downloads, std::begin(kMultiarchive), std::end(kMultiarchive), log);
        // Cleaned up after the repair like the volumes under the set's name.
        EXPECT_TRUE(findFiles(downloads, other).empty()) << log;
        EXPECT_TRUE(findFiles(downloads, other + ".par2").empty()) << log;
        for (int i = 1; i <= 8; ++i) {
            const auto found = findFiles(downloads, volumeName("show", 2, i));
            if (found.empty()) continue;  // removed after extraction when the settings say so
            EXPECT_TRUE(readFile(found[0]) == readFile(rar / volumeName("rar5-multiarchive", 2, i))) << i;
        }
    }
}

// Four archives under random names and no PAR2: two complete ones are sorted out of the
// mix and extracted; one lacking a middle volume and one lacking its first get their
// volume names and a line saying what they lack, and nothing of them is extracted.
TEST(HeadlessRarSets, SeveralArchivesUnderRandomNamesAreSortedOutAndTheCompleteOnesExtracted) {
    const fs::path rar = rarFixtures();
    TempDir work;
    const fs::path post = work / "post";
    fs::create_directories(post);
    struct Set {
        const char* stem;
        int count, digits;
        std::vector<int> left;  // volumes not posted
        const char* base;       // the name its volumes get
    };
    const Set sets[] = {{"rar5-multiarchive", 8, 2, {}, "bsdcat_test"},
                        {"rar5-multiarchive-solid", 4, 2, {}, "cebula"},
                        {"rar4-multivolume-stored", 10, 2, {5}, "LibarchiveAddingTest2"},
                        {"rar4-multivolume", 4, 4, {1}, "ppmd_lzss_conversion_test"}};
    for (const Set& s : sets)
        for (int i = 1; i <= s.count; ++i)
            if (std::find(s.left.begin(), s.left.end(), i) == s.left.end())
                fs::copy_file(rar / volumeName(s.stem, s.digits, i), post / randomName(volumeName(s.stem, s.digits, i)));

    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), post, work / "post.nzb", {"--article-size", "20000"}));
    const std::string log = download(work, unrarSettings(server.port()));
    const fs::path downloads = work / "data" / "download";

    // Every volume has its archive's volume name and its bytes.
    for (const Set& s : sets)
        for (int i = 1; i <= s.count; ++i) {
            if (std::find(s.left.begin(), s.left.end(), i) != s.left.end()) continue;
            const std::string name = volumeName(s.base, 2, i);
            EXPECT_TRUE(findFiles(downloads, randomName(volumeName(s.stem, s.digits, i))).empty()) << name << "\n" << log;
            const auto found = findFiles(downloads, name);
            ASSERT_EQ(found.size(), 1u) << name << "\n" << log;
            EXPECT_TRUE(readFile(found[0]) == readFile(rar / volumeName(s.stem, s.digits, i))) << name;
        }
    EXPECT_TRUE(hasLine(log, "bsdcat_test.part01.rar\" unrar finished")) << log;
    EXPECT_TRUE(hasLine(log, "cebula.part01.rar\" unrar finished")) << log;
    expectExtracted(downloads, std::begin(kMultiarchive), std::end(kMultiarchive), log);
    expectExtracted(downloads, std::begin(kMultiarchiveSolid), std::end(kMultiarchiveSolid), log);

    EXPECT_TRUE(hasErrorLine(log, "[PAR2&Unrar] RAR archive LibarchiveAddingTest2 in " + (downloads / "post").string() +
                                      "/ is missing LibarchiveAddingTest2.part05.rar; not extracted"))
        << log;
    EXPECT_TRUE(hasErrorLine(log, "[PAR2&Unrar] RAR archive ppmd_lzss_conversion_test in " + (downloads / "post").string() +
                                      "/ is missing ppmd_lzss_conversion_test.part01.rar; not extracted"))
        << log;
    EXPECT_FALSE(hasLine(log, "LibarchiveAddingTest2.part01.rar\" unrar")) << log;
    EXPECT_FALSE(hasLine(log, "unrar failed")) << log;
    for (const char* name : {"LibarchiveAddingTest.html", "LibarchiveAddingTest2.html", "ppmd_lzss_conversion_test.txt"})
        EXPECT_TRUE(findFiles(downloads, name).empty()) << name << " was extracted from an incomplete archive";
}

// Header-encrypted archives (RAR 5 under a random name, RAR 4 under its own) with the
// password from the NZB's head, from --password, or from nowhere.
TEST(HeadlessRarSets, PasswordFromTheNzbOrTheCommandLineOpensHeaderEncryptedArchives) {
    const fs::path rar = rarFixtures();
    struct Case {
        const char* what;
        const char* fixture;
        const char* postedAs;  // empty: a random name
        bool inNzb, onCommandLine;
    };
    const Case cases[] = {
        {"RAR 5, password in the NZB", "rar5-encrypted-filenames.rar", "", true, false},
        {"RAR 4, password on the command line", "rar4-encrypted-filenames.rar", "secret.rar", false, true},
        {"RAR 5, no password", "rar5-encrypted-filenames.rar", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool password = c.inNzb || c.onCommandLine;
        TempDir work;
        const fs::path post = work / "post";
        fs::create_directories(post);
        fs::copy_file(rar / c.fixture, post / (*c.postedAs ? std::string(c.postedAs) : randomName(c.fixture)));
        NservProcess server;
        ASSERT_TRUE(server.start(work.path(), post, work / "post.nzb"));
        if (c.inNzb) {
            std::string nzb = readFile(work / "post.nzb");
            const auto at = nzb.find("<file ");
            ASSERT_NE(at, std::string::npos) << nzb;
            nzb.insert(at, "<head>\n  <meta type=\"password\">password</meta>\n</head>\n");
            writeFile(work / "post.nzb", nzb);
        }
        const std::string log =
            download(work, unrarSettings(server.port()), c.onCommandLine ? std::vector<std::string>{"--password", "password"}
                                                                         : std::vector<std::string>{});
        const fs::path downloads = work / "data" / "download";
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            const auto found = findFiles(downloads, name);
            if (!password) {
                EXPECT_TRUE(found.empty()) << name;
                continue;
            }
            ASSERT_EQ(found.size(), 1u) << name << "\n" << log;
            EXPECT_EQ(readFile(found[0]), std::string("This is from ") + name);
        }
        EXPECT_EQ(hasErrorLine(log, "[PAR2&Unrar] Password needed: post"), !password) << log;
        EXPECT_EQ(hasLine(log, "\" unrar finished"), password) << log;
    }
}

// A second start with --password hands NZB and password to the running instance.
TEST(HeadlessRarSets, PasswordGoesAlongInTheHandOverToARunningInstance) {
    const fs::path rar = rarFixtures();
    TempDir work;
    const fs::path post = work / "post";
    fs::create_directories(post);
    fs::copy_file(rar / "rar5-encrypted-filenames.rar", post / randomName("hand-over"));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), post, work / "post.nzb"));
    const fs::path data = work / "data";
    writeSettings(data, unrarSettings(server.port()));

    ChildProcess first;
    ASSERT_TRUE(startVexlo(first, data, {}, false, work / "first.log"));
    ASSERT_TRUE(waitUntil([&] { return runVexlo(data, {"--control", "MINF"}, nullptr) == 0 || !first.running(); }, 20s));
    ASSERT_TRUE(first.running()) << first.output();
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--headless", (work / "post.nzb").string(), "--password=password"}, &out), 0) << out;
    ASSERT_TRUE(waitUntil([&] { return hasLine(first.output(), "unrar finished") || hasLine(first.output(), "unrar failed"); },
                          60s))
        << first.output();
    EXPECT_TRUE(hasLine(first.output(), "unrar finished")) << first.output();
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(20s)) << first.output();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        const auto found = findFiles(data / "download", name);
        ASSERT_EQ(found.size(), 1u) << name << "\n" << first.output();
        EXPECT_EQ(readFile(found[0]), std::string("This is from ") + name);
    }
}
