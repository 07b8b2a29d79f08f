// Obfuscated posts end to end: RAR volumes served under random names with a PAR2 set
// that knows the real ones are downloaded, renamed, verified (repaired when a volume
// arrives damaged) and extracted by the headless program; without a set they are put
// in order by the volume numbers in their headers.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/NservProcess.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

// 32 hex digits, no extension, as obfuscated posts name their files.
std::string randomName(const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (auto b : md5Of("obfuscated " + name)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// The first file of that name under a folder (any depth).
fs::path findFile(const fs::path& root, const std::string& name) {
    for (const auto& rel : listFiles(root))
        if (fs::path(rel).filename() == name) return root / rel;
    return {};
}

}  // namespace

TEST(HeadlessObfuscated, RarVolumesUnderRandomNamesAreRenamedVerifiedAndExtracted) {
    if (!haveProgram("par2")) FAIL() << "the par2 tool is not installed";
    if (sharedDir().empty()) FAIL() << "no shared test data (VEXLO_SHARED_DIR)";
    const fs::path rarDir = sharedDir() / "testdata" / "rar";
    for (const char* mode : {"intact", "damaged", "no PAR2"}) {
        SCOPED_TRACE(mode);
        const bool damaged = std::string(mode) == "damaged", withPar2 = std::string(mode) != "no PAR2";
        TempDir work;
        const fs::path post = work / "post";
        fs::create_directories(post);
        std::string names;
        for (int i = 1; i <= 10; ++i) {
            char from[64], to[32];
            std::snprintf(from, sizeof from, "rar4-multivolume-stored.part%02d.rar", i);
            std::snprintf(to, sizeof to, "movie.part%02d.rar", i);
            fs::copy_file(rarDir / from, post / to);
            names += std::string(" ") + to;
        }
        if (withPar2) ASSERT_TRUE(par2Create(post, "-s2048 -r15 -n3", names));
        if (damaged) {
            std::string v = readFile(post / "movie.part04.rar");
            for (int i = 0; i < 1500; ++i) v[2000 + i] = 0;
            writeFile(post / "movie.part04.rar", v);
        }
        for (int i = 1; i <= 10; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "movie.part%02d.rar", i);
            fs::rename(post / name, post / randomName(name));
        }

        NservProcess server;
        ASSERT_TRUE(server.start(work.path(), post, work / "post.nzb", {"--article-size", "20000"}));
        Settings s = serverSettings(server.port(), 4);
        s["Unrar"]["AutoUnrar"] = "1";
        s["PAR2"]["PAR2cmdpath"] = "par2";
        writeSettings(work / "data", s);
        ChildProcess vexlo;
        ASSERT_TRUE(startVexlo(vexlo, work / "data", {(work / "post.nzb").string()}, true, work / "vexlo.log"));
        ASSERT_TRUE(vexlo.wait(120s)) << "no end within 120 s\n" << vexlo.output();
        EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
        const std::string log = vexlo.output();

        const fs::path downloads = work / "data" / "download";
        for (int i = 1; i <= 10; ++i) {
            char name[32], plain[32];
            std::snprintf(name, sizeof name, "movie.part%02d.rar", i);
            // Without a set the volumes are named after the collection, in header order.
            std::snprintf(plain, sizeof plain, "post.part%02d.rar", i);
            const std::string real = withPar2 ? name : plain;
            EXPECT_FALSE(findFile(downloads, real).empty()) << real << "\n" << log;
            EXPECT_TRUE(findFile(downloads, randomName(name)).empty()) << name;
            // A volume damaged in its first 16 KiB cannot be known by its hash: the repair
            // makes it from its intact blocks (taken from the random name) and the recovery data.
            const bool renamed = log.find("Renamed " + randomName(name) + " to " + real) != std::string::npos;
            EXPECT_EQ(renamed, !(damaged && i == 4)) << name << "\n" << log;
        }
        EXPECT_EQ(log.find("Par2 repair successful") != std::string::npos, damaged) << log;
        const std::string first = withPar2 ? "movie.part01.rar" : "post.part01.rar";
        EXPECT_NE(log.find(first + "\" unrar finished"), std::string::npos) << log;
        const fs::path a = findFile(downloads, "LibarchiveAddingTest.html");
        const fs::path b = findFile(downloads, "LibarchiveAddingTest2.html");
        ASSERT_FALSE(a.empty()) << log;
        ASSERT_FALSE(b.empty()) << log;
        EXPECT_EQ(fs::file_size(a), 20111u);
        EXPECT_EQ(fs::file_size(b), 20111u);
    }
}
