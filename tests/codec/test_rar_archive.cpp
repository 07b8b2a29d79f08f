// The RAR component against the shared RAR fixtures and crafted archives.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <future>
#include <thread>

#include "codec/rar/RarArchive.h"
#include "codec/test_rar4_writer.h"
#include "codec/test_rar_writer.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::Rar4Writer;
using vexlo::test::Rar5Entry;
using vexlo::test::Rar5Writer;
using vexlo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Returns an empty path when the shared folder is unknown, so NEED_FIXTURES can fail the test
// instead of reading fixtures relative to the working folder.
fs::path fixtures() {
    fs::path shared = vexlo::test::sharedDir();
    return shared.empty() ? fs::path() : shared / "testdata" / "rar";
}

// Fails the current test at once through GTEST_FAIL's return when the fixture folder is unset or
// does not exist; it has to come first in a test body because it returns from that body.
#define NEED_FIXTURES()                                                                  \
    if (fixtures().empty() || !fs::exists(fixtures()))                                   \
    GTEST_FAIL() << "shared RAR fixtures not found (VEXLO_SHARED_DIR/testdata/rar)"

// Hashes the whole file in memory and writes the 32-byte digest as 64 lowercase hex digits. Each
// snprintf call writes two digits plus a terminator, so the last call (i = 31) writes hex[62],
// hex[63] and the NUL at hex[64]; that is why the buffer holds 65 chars.
std::string sha256File(const fs::path& p) {
    std::string data = vexlo::test::readFile(p);
    unsigned char md[32];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    return hex;
}

// Expected digests in the lowercase hex form sha256File returns; the manifest and several tests
// refer to them by name.
const std::string HelloA = "02dc86d8b326a1cd07526f75b66bb7207c43376b21d9ac2c20bfedf510898861";
const std::string HelloB = "7ff61dd11ab812fc7f28f4f3b2e2ddf482148942a10ee079ac19295076ff741e";
const std::string HelloC = "0b8a3f12dc4e493b99fb5e0699c96006b51b05c0461c2e048f25d86a50a58eb8";
const std::string HelloD = "7e57320eb71e376207695ee851ed2f339cb2000fa3359a19de4c494b472699e1";
const std::string TestTxt = "5a5f16e01faf8adf92eb4499a2d3e93010c4b41dbb7f698f4a8466d9f58e6dd2";
const std::string Html = "ee16390e87152d7dec632ae2b37566da6135966e46b5166e6f40a1c827fa61ad";
const std::string TestBin = "588870a2dade35c2650fbb7898c9a9c7f21fce7c281198604e8d0c9737f2c375";
const std::string T1 = "7d89f86f9f69d744ffff3fc043e15bf89fc3ffc134ffcbb31d164a99bb8b67b0";
const std::string T2 = "f81e6fceeeab366306b23466bf6bb3aac2875e0906dc20a8652be0696ceb15a2";
const std::string T3 = "5e621f2b6ce8fed758c3df8221f994eda55d1e432c7cc4349c34a30ec2e1c43d";
const std::string T4 = "2627f40180217252956edb9a426e8d3e344adaf89019d3bccbe04f6c3416dcdd";
const std::string T5 = "b0622b648b174abd9c5f3965155bbcc82c642f997ab8949add0a8632bf94e636";
const std::string T6 = "0b79ce23670b7c2e5a0d4b62f0de7b0c745522be9ed6a9ec70da6991c2f010f2";
const std::string Cebula = "1e98540238b2b13d1a22f4f4fa8e2eb6c66e24d46115ffdfafd3f3f981b212e7";
const std::string Foo = "325d7b459b439684cad8825cbf2e488de15518103de09c56a42d6b1875081ee7";
const std::string Bar = "7113d093a90b4a5cbac15a3bc8e85efbac50556c2a1f58f70a283cb2c373f1d5";
const std::string Hello = "315f5bdb76d078c43b8ac0064e4a0164612b1fce77c869345bfc94c75894edd3";

const std::string Ppmd = "a0b8a5130c56577e61620f3f51ae29478a4c5251f1ed575cec73455fc9b485ea";
const std::string Empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// One entry of a fixture as its MANIFEST lists it: a file with the SHA-256 of
// its content, a symbolic link with its target, or a folder.
struct ManifestEntry {
    // The kind decides what value holds: the content hash for File, the link target for Link,
    // nothing for Folder. The path is relative to the output folder, uses '/', and has no trailing
    // slash.
    enum Kind { File, Link, Folder } kind;
    std::string path, value;
};
// Short builders that keep the manifest table readable; each one moves its strings into the entry.
ManifestEntry F(std::string path, std::string hash) { return {ManifestEntry::File, std::move(path), std::move(hash)}; }
ManifestEntry L(std::string path, std::string target) { return {ManifestEntry::Link, std::move(path), std::move(target)}; }
ManifestEntry D(std::string path) { return {ManifestEntry::Folder, std::move(path), {}}; }

// first is the file to open, the first part for a set; volumes is the count UsedVolumes() must
// report after a full, successful extraction.
struct Fixture {
    const char* first;
    std::size_t volumes;
    std::vector<ManifestEntry> entries;  // in archive order
};

// Every fixture of the shared set but the three malformed ones, every entry.
const std::map<std::string, Fixture>& manifest() {
    // Built once, on first call, as a function-local static. The keys are the names
    // ManifestCoversEveryFixture matches against the folder, and each entry list is in listing
    // order, which the listing check compares element by element.
    static const std::map<std::string, Fixture> fixtures = {
        {"rar4-stored", {"rar4-stored.rar", 1,
          {F("test.txt", TestTxt), L("testlink", "test.txt"), F("testdir/test.txt", TestTxt), D("testdir"), D("testemptydir")}}},
        {"rar4-compress-normal", {"rar4-compress-normal.rar", 1,
          {F("LibarchiveAddingTest.html", Html), L("testlink", "LibarchiveAddingTest.html"), F("testdir/test.txt", TestTxt),
           F("testdir/LibarchiveAddingTest.html", Html), D("testdir"), D("testemptydir")}}},
        {"rar4-multivolume", {"rar4-multivolume.part0001.rar", 4,
          {F("ppmd_lzss_conversion_test.txt", Ppmd), F("LibarchiveAddingTest.html", Html),
           L("testlink", "LibarchiveAddingTest.html"), F("testdir/test.txt", TestTxt),
           F("testdir/LibarchiveAddingTest.html", Html), D("testdir"), D("testemptydir")}}},
        {"rar4-multivolume-stored", {"rar4-multivolume-stored.part01.rar", 10,
          {F("testdir/LibarchiveAddingTest2.html", Html), F("testdir/testsubdir/LibarchiveAddingTest2.html", Html),
           F("LibarchiveAddingTest2.html", Html), F("testdir/LibarchiveAddingTest.html", Html),
           F("testdir/testsubdir/LibarchiveAddingTest.html", Html), F("LibarchiveAddingTest.html", Html),
           L("testdir/testsymlink5", "testsubdir/LibarchiveAddingTest.html"),
           L("testdir/testsymlink6", "testsubdir/LibarchiveAddingTest2.html"),
           L("testsymlink", "testdir/LibarchiveAddingTest.html"), L("testsymlink2", "testdir/LibarchiveAddingTest2.html"),
           L("testsymlink3", "testdir/testsubdir/LibarchiveAddingTest.html"),
           L("testsymlink4", "testdir/testsubdir/LibarchiveAddingTest2.html"), D("testdir/testemptysubdir"),
           D("testdir/testsubdir"), D("testdir"), D("testemptydir")}}},
        {"rar4-unicode", {"rar4-unicode.rar", 1,
          {F("表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", Empty),
           F("表だよ/漢字長いファイル名long-filename-in-漢字.txt",
             "7faabe854be71defacd1fd3b0403f2c54f446dd60a46db60b7d823cf988a6deb"),
           D("表だよ/新しいフォルダ"), D("表だよ"), L("表だよ/ファイル", "漢字長いファイル名long-filename-in-漢字.txt"),
           F("abcdefghijklmnopqrsテスト.txt", "84674f2bcd7325f909505e1532c6a07fdd33d441168618f5aa24f8346f6bec6e")}}},
        {"rar4-encrypted", {"rar4-encrypted.rar", 1, {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar4-encrypted-filenames", {"rar4-encrypted-filenames.rar", 1,
          {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar4-solid-encrypted", {"rar4-solid-encrypted.rar", 1,
          {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar4-encryption-data", {"rar4-encryption-data.rar", 1, {F("foo.txt", Foo), F("bar.txt", Bar)}}},
        {"rar4-encryption-partial", {"rar4-encryption-partial.rar", 1, {F("foo.txt", Foo), F("bar.txt", Bar)}}},
        {"rar5-stored", {"rar5-stored.rar", 1,
          {F("helloworld.txt", "fef9ad8cf601b43f76c6320075f62267c6e5c0a526d750a70b80c919a4a0aad8")}}},
        {"rar5-compressed", {"rar5-compressed.rar", 1, {F("test.bin", TestBin)}}},
        {"rar5-solid", {"rar5-solid.rar", 1,
          {F("test.bin", TestBin), F("test1.bin", T1), F("test2.bin", T2), F("test3.bin", T3), F("test4.bin", T4),
           F("test5.bin", T5), F("test6.bin", T6)}}},
        {"rar5-multiple-files", {"rar5-multiple-files.rar", 1,
          {F("test1.bin", T1), F("test2.bin", T2), F("test3.bin", T3), F("test4.bin", T4)}}},
        {"rar5-multiple-files-solid", {"rar5-multiple-files-solid.rar", 1,
          {F("test1.bin", T1), F("test2.bin", T2), F("test3.bin", T3), F("test4.bin", T4)}}},
        {"rar5-multiarchive", {"rar5-multiarchive.part01.rar", 8,
          {F("home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test",
             "b858933c12f1b907dac93a9428ae266c9fcb95df5cb88586fcd752a05305e1eb"),
           F("home/antek/temp/build/unrar5/libarchive/bin/bsdtar_test",
             "30e80423a3ed56cfc27d6fd79e3b40c087d42829aecaec01262e3727762bb2eb")}}},
        {"rar5-multiarchive-solid", {"rar5-multiarchive-solid.part01.rar", 4,
          {F("cebula.txt", Cebula), F("test.bin", TestBin), F("test1.bin", T1), F("test2.bin", T2), F("test3.bin", T3),
           F("test4.bin", T4), F("test5.bin", T5), F("test6.bin", T6),
           F("elf-Linux-ARMv7-ls", "e68c62b49184ed764f324fb4722481d60e1bf321b722238d95247f391960605c")}}},
        {"rar5-encrypted", {"rar5-encrypted.rar", 1, {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar5-encrypted-filenames", {"rar5-encrypted-filenames.rar", 1,
          {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar5-solid-encrypted", {"rar5-solid-encrypted.rar", 1,
          {F("a.txt", HelloA), F("b.txt", HelloB), F("c.txt", HelloC), F("d.txt", HelloD)}}},
        {"rar5-unicode", {"rar5-unicode.rar", 1,
          {F("👋🌎.txt", Hello), F("Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt", Hello), L("𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt", "👋🌎.txt")}}},
        {"rar5-symlink", {"rar5-symlink.rar", 1,
          {F("file.txt", "a883dafc480d466ee04e0d6da986bd78eb1fdd2178d04693723da3a8f95d42f4"), L("symlink.txt", "file.txt"),
           L("dirlink", "dir"), D("dir")}}},
        {"rar5-blake2", {"rar5-blake2.rar", 1, {F("cebula.txt", Cebula)}}},
    };
    return fixtures;
}

// One run of a fixture: with a password, leaving out some entries; the
// entries expected are those of the manifest less the skipped and absent ones.
struct FixtureCase {
    // fixture is a key of manifest(); password is passed as given, and the empty string means
    // none.
    const char* fixture;
    const char* password;
    int error;                        // expected ErrorCode(); 0: success
    std::vector<std::string> absent;  // not extracted (the run failed before or on them)
    std::vector<std::string> skipped;  // refused by FileFilter
};

const std::vector<FixtureCase>& fixtureCases() {
    // Each case becomes one instance of RarFixture. For rar4-encrypted with "password", a.txt,
    // b.txt and c.txt come out and the run stops at d.txt, so only d.txt is absent. With
    // "password2" the run stops at b.txt and leaves b, c and d absent, unless FileFilter skips
    // b.txt, in which case it succeeds.
    static const std::vector<FixtureCase> cases = {
        {"rar4-stored", "", 0, {}, {}},
        {"rar4-compress-normal", "", 0, {}, {}},
        {"rar4-multivolume", "", 0, {}, {}},
        {"rar4-multivolume-stored", "", 0, {}, {}},
        {"rar4-unicode", "", 0, {}, {}},
        // Entries with passwords of their own: one password per run; a run stops at the first that fails.
        {"rar4-encrypted", "password", ERAR_BAD_PASSWORD, {"d.txt"}, {}},
        {"rar4-encrypted", "password2", 0, {}, {"b.txt"}},
        {"rar4-encrypted", "password2", ERAR_BAD_PASSWORD, {"b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-encrypted", "", ERAR_MISSING_PASSWORD, {"b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-encrypted-filenames", "password", 0, {}, {}},
        {"rar4-encrypted-filenames", "wrong", ERAR_BAD_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-encrypted-filenames", "", ERAR_MISSING_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-solid-encrypted", "password", 0, {}, {}},
        // A solid entry left out is unpacked all the same: the next one needs its dictionary.
        {"rar4-solid-encrypted", "password", 0, {}, {"a.txt", "b.txt"}},
        {"rar4-solid-encrypted", "wrong", ERAR_BAD_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-solid-encrypted", "", ERAR_MISSING_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar4-encryption-data", "12345678", 0, {}, {}},
        {"rar4-encryption-data", "87654321", ERAR_BAD_PASSWORD, {"foo.txt", "bar.txt"}, {}},
        {"rar4-encryption-partial", "12345678", 0, {}, {}},
        {"rar4-encryption-partial", "", ERAR_MISSING_PASSWORD, {"foo.txt", "bar.txt"}, {}},
        {"rar5-stored", "", 0, {}, {}},
        {"rar5-compressed", "", 0, {}, {}},
        {"rar5-solid", "", 0, {}, {}},
        {"rar5-multiple-files", "", 0, {}, {}},
        {"rar5-multiple-files-solid", "", 0, {}, {}},
        {"rar5-multiarchive", "", 0, {}, {}},
        {"rar5-multiarchive-solid", "", 0, {}, {}},
        {"rar5-encrypted", "password", ERAR_BAD_PASSWORD, {"d.txt"}, {}},
        {"rar5-encrypted", "password2", 0, {}, {"b.txt"}},
        {"rar5-encrypted", "password2", ERAR_BAD_PASSWORD, {"b.txt", "c.txt", "d.txt"}, {}},
        {"rar5-encrypted-filenames", "password", 0, {}, {}},
        {"rar5-encrypted-filenames", "wrong", ERAR_BAD_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar5-encrypted-filenames", "", ERAR_MISSING_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar5-solid-encrypted", "password", 0, {}, {}},
        {"rar5-solid-encrypted", "wrong", ERAR_BAD_PASSWORD, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        {"rar5-unicode", "", 0, {}, {}},
        {"rar5-symlink", "", 0, {}, {}},
        {"rar5-blake2", "", 0, {}, {}},
    };
    return cases;
}

// Linear search; these lists hold at most four names, so their order does not matter.
bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Strips every trailing '/': "testdir/" and "testdir//" both become "testdir", and "/" becomes
// empty. This lets a folder name reported with a slash match its manifest path.
std::string withoutTrailingSlash(std::string name) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// Parameterised over FixtureCase; caseName names each instance.
class RarFixture : public ::testing::TestWithParam<FixtureCase> {};

// Lists the fixture, extracts it, and compares the result with its manifest:
// every entry expected is there with its hash, link target or folder, and
// nothing else is (no entry that failed, no temp or work file).
TEST_P(RarFixture, ExtractsToManifestHashes) {
    NEED_FIXTURES();
    const FixtureCase& c = GetParam();
    // at() throws when a case names a fixture missing from the manifest, which fails the test
    // instead of checking an empty entry list.
    const Fixture& fixture = manifest().at(c.fixture);

    // The listing check runs only for cases expected to succeed; its names must equal the manifest
    // paths in the same order.
    if (c.error == 0) {
        RarArchive list;
        list.FileName = fixtures() / fixture.first;
        list.Password = c.password;
        list.Mode = DFRAR_LIST;
        std::vector<std::string> names;
        // Headers are recorded in callback order, which turns the EXPECT_EQ below into an order
        // check as well as a content check.
        list.OnFileProcessing = [&](const RarHeaderData& h) { names.push_back(withoutTrailingSlash(h.FileName)); };
        EXPECT_TRUE(list.Process()) << list.ErrorMessage();
        std::vector<std::string> expected;
        for (const auto& e : fixture.entries) expected.push_back(e.path);
        EXPECT_EQ(names, expected);
    }

    TempDir out;
    RarArchive rar;
    rar.FileName = fixtures() / fixture.first;
    rar.Directory = out.path();
    rar.Password = c.password;
    // The filter returns false for names in skipped, which refuses those entries; refused solid
    // entries must still leave nothing on disk.
    rar.FileFilter = [&](const RarHeaderData& h) { return !listed(c.skipped, withoutTrailingSlash(h.FileName)); };
    int errorEvents = 0;
    // Counts OnError calls: a successful run must raise none and a failed one exactly one, so an
    // error is neither lost nor reported twice.
    rar.OnError = [&](int, const std::string&) { ++errorEvents; };
    bool ok = rar.Process();
    EXPECT_EQ(ok, c.error == 0) << rar.ErrorMessage();
    EXPECT_EQ(rar.ErrorCode(), c.error) << rar.ErrorMessage();
    EXPECT_EQ(errorEvents, c.error == 0 ? 0 : 1);
    if (c.error == 0) {
        // The volume count is checked only on success, since a failed run may stop before the last
        // volume.
        EXPECT_EQ(rar.UsedVolumes().size(), fixture.volumes);
    }

    // Gathers every path allowed under the output folder: each present entry and all its parent
    // folders up to, but not including, out.path(). For example, "testdir/test.txt" adds
    // out/testdir/test.txt and out/testdir.
    std::set<fs::path> expected;
    for (const auto& e : fixture.entries) {
        fs::path p = out.path() / fs::path(e.path);
        // symlink_status makes even a dangling link count as existing, so a link left behind for
        // an absent or skipped entry is caught.
        if (listed(c.absent, e.path) || listed(c.skipped, e.path)) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << e.path;
            continue;
        }
        for (fs::path part = p; part != out.path(); part = part.parent_path()) expected.insert(part);
        switch (e.kind) {
        case ManifestEntry::File:
            // symlink_status keeps a link that points at a regular file from passing as a file.
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << e.path;
            EXPECT_EQ(sha256File(p), e.value) << e.path;
            break;
        case ManifestEntry::Link:
            // read_symlink returns the stored target text, which must match exactly, e.g.
            // "test.txt" and not a resolved or absolute path.
            ASSERT_TRUE(fs::is_symlink(p)) << e.path;
            EXPECT_EQ(fs::read_symlink(p).string(), e.value) << e.path;
            break;
        case ManifestEntry::Folder:
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))) << e.path;
            break;
        }
    }
    // recursive_directory_iterator does not descend into linked folders by default, so a link such
    // as dirlink adds no paths. Any other stray path, such as a leftover temp or work file, fails
    // here.
    for (const auto& e : fs::recursive_directory_iterator(out.path()))
        EXPECT_TRUE(expected.count(e.path())) << "unexpected " << e.path();
}

// Builds names such as "5_rar4_encrypted" for index 5. Each non-alphanumeric character becomes
// '_', as gtest names allow only letters, digits and underscores. The index keeps repeated
// fixtures distinct.
std::string caseName(const ::testing::TestParamInfo<FixtureCase>& info) {
    std::string n = std::to_string(info.index) + "_" + info.param.fixture;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RarFixture, ::testing::ValuesIn(fixtureCases()), caseName);

// The table covers the whole shared set: a fixture added there shows up here.
TEST(RarArchive, ManifestCoversEveryFixture) {
    NEED_FIXTURES();
    std::set<std::string> inFolder;
    // A volume set counts once by cutting at ".part", so "rar4-multivolume.part0001.rar" gives
    // "rar4-multivolume". Other names lose their last four chars, ".rar", so "rar5-stored.rar"
    // gives "rar5-stored". Names holding "malformed" belong to MalformedArchivesFailCleanly.
    for (const auto& e : fs::directory_iterator(fixtures())) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".rar" || name.find("malformed") != std::string::npos) continue;
        std::size_t part = name.find(".part");
        inFolder.insert(name.substr(0, part != std::string::npos ? part : name.size() - 4));
    }
    // inTable holds every manifest key; run holds every fixture that has at least one case
    // expected to succeed.
    std::set<std::string> inTable, run;
    for (const auto& [name, fixture] : manifest()) inTable.insert(name);
    for (const auto& c : fixtureCases())
        if (c.error == 0) run.insert(c.fixture);
    EXPECT_EQ(inTable, inFolder);
    EXPECT_EQ(run, inFolder);  // every fixture extracts in full in at least one run
}

TEST(RarArchive, MalformedArchivesFailCleanly) {
    NEED_FIXTURES();
    // Each malformed archive must fail with a nonzero code, a non-empty OnError message and no
    // entry in ExtractedFiles. No regular file may remain in the output folder, though folders
    // may.
    for (const char* name : {"rar5-malformed-truncated-huff.rar", "rar5-malformed-bad-tables.rar",
                             "rar5-malformed-distance-overflow.rar"}) {
        TempDir out;
        RarArchive rar;
        rar.FileName = fixtures() / name;
        rar.Directory = out.path();
        std::string message;
        rar.OnError = [&](int, const std::string& m) { message = m; };
        EXPECT_FALSE(rar.Process()) << name;
        EXPECT_NE(rar.ErrorCode(), ERAR_SUCCESS) << name;
        EXPECT_FALSE(message.empty()) << name;
        EXPECT_TRUE(rar.ExtractedFiles().empty()) << name;
        for (const auto& e : fs::recursive_directory_iterator(out.path()))
            EXPECT_FALSE(fs::is_regular_file(e.path())) << name << ": " << e.path();
    }
}

// Damaged copies of real archives: any outcome but a crash, a hang or a write outside.
TEST(RarArchive, FlippedBytesNeverCrash) {
    NEED_FIXTURES();
    TempDir dir;
    // Plain and encrypted fixtures with their passwords, so damage reaches both plain and
    // encrypted headers and data.
    struct Source {
        const char* name;
        const char* password;
    } sources[] = {{"rar4-compress-normal.rar", ""}, {"rar4-encrypted-filenames.rar", "password"},
                   {"rar5-solid.rar", ""}, {"rar5-encrypted-filenames.rar", "password"},
                   {"rar5-solid-encrypted.rar", "password"}, {"rar4-encryption-data.rar", "12345678"}};
    // A fixed-seed linear congruential generator that wraps modulo 2^32, so every run damages the
    // same bytes and a failure can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (const auto& src : sources) {
        const std::string original = vexlo::test::readFile(fixtures() / src.name);
        for (int round = 0; round < 25; ++round) {
            std::string damaged = original;
            // Round r flips 1 + r % 3 bytes, so 1, 2 or 3 per round. The XOR mask lies in 1..255,
            // never 0, so each flip changes its byte unless two flips hit the same position.
            for (int flips = 1 + round % 3; flips > 0; --flips)
                damaged[next() % damaged.size()] ^= static_cast<char>(1 + next() % 255);
            // Each damaged copy keeps the fixture's name and overwrites the previous round's copy.
            fs::create_directories(dir / "in");
            vexlo::test::writeFile(dir / "in" / src.name, damaged);
            RarArchive rar;
            rar.FileName = dir / "in" / src.name;
            rar.Directory = dir / "out";
            rar.Password = src.password;
            // Under OR_ALWAYS no override question is raised, even when damaged headers repeat a
            // name, and no OnOverride handler is set here.
            rar.OverrideEvent = OR_ALWAYS;
            // Any outcome is accepted, but a failure must carry a code other than ERAR_SUCCESS.
            if (!rar.Process()) {
                EXPECT_NE(rar.ErrorCode(), ERAR_SUCCESS) << src.name << " round " << round;
            }
            fs::remove_all(dir / "out");
        }
    }
    // Since out is removed after every round, dir must end up holding only "in"; anything else at
    // that level was written outside the output folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RarArchive, TruncatedAndForeignFilesAreErrors) {
    NEED_FIXTURES();
    TempDir dir;
    std::string whole = vexlo::test::readFile(fixtures() / "rar4-compress-normal.rar");
    // Four inputs, each expected to give ERAR_BAD_ARCHIVE: the first 30 bytes, the first half, no
    // bytes at all, and plain text.
    struct Case {
        std::string name, bytes;
        int code;
    } cases[] = {
        {"cut-in-header.rar", whole.substr(0, 30), ERAR_BAD_ARCHIVE},
        {"cut-in-data.rar", whole.substr(0, whole.size() / 2), ERAR_BAD_ARCHIVE},
        {"empty.rar", "", ERAR_BAD_ARCHIVE},
        {"text.rar", "This is no archive at all, just text.\n", ERAR_BAD_ARCHIVE},
    };
    for (const auto& c : cases) {
        vexlo::test::writeFile(dir / c.name, c.bytes);
        TempDir out;
        RarArchive rar;
        rar.FileName = dir / c.name;
        rar.Directory = out.path();
        EXPECT_FALSE(rar.Process()) << c.name;
        EXPECT_EQ(rar.ErrorCode(), c.code) << c.name << ": " << rar.ErrorMessage();
        // Checks that a nested entry of the archive was not produced from any of these inputs.
        EXPECT_FALSE(fs::exists(out.path() / "testdir" / "LibarchiveAddingTest.html")) << c.name;
    }
    // A path that does not exist is an open error, ERAR_EOPEN, not a bad archive.
    RarArchive rar;
    rar.FileName = dir / "does-not-exist.rar";
    rar.Directory = dir.path();
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_EOPEN);
}

// Copies a fixture volume set, leaving out the given part.
std::vector<fs::path> copySet(const fs::path& to, const std::string& base, int count, int leaveOut,
                              fs::path* leftOut = nullptr) {
    // Names parts "<base>.partNN.rar" with two digits, so i = 3 gives ".part03.rar". The left-out
    // part is not copied, but its path goes to leftOut so tests can supply it later or compare
    // messages with it.
    std::vector<fs::path> copied;
    for (int i = 1; i <= count; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%02d", i);
        std::string name = base + ".part" + num + ".rar";
        if (i == leaveOut) {
            if (leftOut) *leftOut = to / name;
            continue;
        }
        fs::copy_file(fixtures() / name, to / name);
        copied.push_back(to / name);
    }
    return copied;
}

TEST(RarArchive, MissingVolumeEndsWithFileMissing) {
    NEED_FIXTURES();
    TempDir dir, out;
    fs::path missing;
    // Part 03 of 8 is left out.
    copySet(dir.path(), "rar5-multiarchive", 8, 3, &missing);
    RarArchive rar;
    rar.FileName = dir / "rar5-multiarchive.part01.rar";
    rar.Directory = out.path();
    std::vector<fs::path> asked;
    int errorEvents = 0;
    // Records each volume asked for and reports whether it exists; the false answer for the
    // left-out part ends the run.
    rar.OnVolChange = [&](const fs::path& next) {
        asked.push_back(next);
        return fs::exists(next);
    };
    rar.OnError = [&](int, const std::string&) { ++errorEvents; };
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_EOPEN);
    // The missing volume is reported through the message and MissingVolume() while OnError stays
    // silent, hence errorEvents stays 0.
    EXPECT_EQ(rar.ErrorMessage(), "Error, file missing " + missing.string());
    EXPECT_EQ(rar.MissingVolume(), missing);
    EXPECT_EQ(errorEvents, 0);
    // The handler was called for part02, which exists, and for part03, which does not, and never
    // beyond; UsedVolumes counts part01 and part02.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], dir / "rar5-multiarchive.part02.rar");
    EXPECT_EQ(asked[1], missing);
    EXPECT_EQ(rar.UsedVolumes().size(), 2u);
    // The file that spans the gap was not left behind as a short file.
    EXPECT_FALSE(fs::exists(out.path() / "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test"));

    // Without a handler the missing volume is reported just the same.
    RarArchive plain;
    // A second archive with no OnVolChange handler must give the same message for the same gap.
    plain.FileName = dir / "rar5-multiarchive.part01.rar";
    plain.Directory = out.path();
    EXPECT_FALSE(plain.Process());
    EXPECT_EQ(plain.ErrorMessage(), "Error, file missing " + missing.string());
}

TEST(RarArchive, WaitsForAVolumeThatArrivesLater) {
    NEED_FIXTURES();
    TempDir dir, out;
    fs::path missing;
    // Part 05 of 10 is left out; the arrival thread copies it in later.
    copySet(dir.path(), "rar4-multivolume-stored", 10, 5, &missing);
    RarArchive rar;
    rar.FileName = dir / "rar4-multivolume-stored.part01.rar";
    rar.Directory = out.path();
    // Counts the handler's polls that found the volume absent.
    std::atomic<int> waits{0};
    // The volume arrives only once the extraction has asked for it and found it missing.
    std::promise<void> asked;
    // Polls every 10 ms for up to 30 s. The first failed poll fulfils the promise exactly once,
    // because only waits == 1 calls set_value, and a second set_value would throw.
    rar.OnVolChange = [&](const fs::path& next) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(next) && std::chrono::steady_clock::now() < end) {
            if (++waits == 1) asked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(next);
    };
    // Waits up to 60 s for the first failed poll. It then copies the volume under a name ending
    // ".part", e.g. "...part05.rar.part", and renames it, so the handler never finds a half-copied
    // file under the name it polls. If the signal never comes, nothing is copied.
    std::thread arrival([&, wait = asked.get_future()]() mutable {
        if (wait.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return;
        fs::path tmp = missing;
        tmp += ".part";
        fs::copy_file(fixtures() / missing.filename(), tmp);
        fs::rename(tmp, missing);
    });
    bool ok = rar.Process();
    // Joined before the checks, because the thread may still be waiting on the promise when
    // Process returns.
    arrival.join();
    EXPECT_TRUE(ok) << rar.ErrorMessage();
    EXPECT_GT(waits.load(), 0);
    EXPECT_EQ(rar.UsedVolumes().size(), 10u);
    EXPECT_EQ(sha256File(out / "LibarchiveAddingTest.html"), Html);
    EXPECT_EQ(sha256File(out / "testdir/testsubdir/LibarchiveAddingTest.html"), Html);
}

TEST(RarArchive, StopWhileWaitingForAVolume) {
    NEED_FIXTURES();
    TempDir dir, out;
    // Part 02 is left out, so the first volume change meets a missing file.
    copySet(dir.path(), "rar5-multiarchive", 8, 2);
    RarArchive rar;
    rar.FileName = dir / "rar5-multiarchive.part01.rar";
    rar.Directory = out.path();
    std::atomic<bool> waiting{false};
    // Returning true while the file is still absent keeps the archive asking, so only
    // StopProcessing can end the wait, and it must end with ERAR_STOPPED.
    rar.OnVolChange = [&](const fs::path&) {
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;  // keep waiting
    };
    // Sets the flag from another thread once the handler has been entered.
    std::thread stopper([&] {
        while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rar.StopProcessing = true;
    });
    EXPECT_FALSE(rar.Process());
    stopper.join();
    EXPECT_EQ(rar.ErrorCode(), ERAR_STOPPED);
}

TEST(RarArchive, StopDuringExtractionLeavesNoPartialFile) {
    TempDir dir, out;
    // 3 << 20 is 3,145,728 bytes of 'v'. A second entry follows, so the stop must also keep
    // next.bin from being written.
    std::string data(3 << 20, 'v');
    vexlo::test::writeFile(dir / "one.rar", Rar5Writer::single({{"big.bin", data, "", false}, {"next.bin", "x", "", false}}));
    RarArchive rar;
    rar.FileName = dir / "one.rar";
    rar.Directory = out.path();
    int calls = 0;
    // Stops on the first progress report; calls == 1 afterwards shows no more progress is reported
    // once the flag is set.
    rar.OnProgress = [&](std::int64_t) {
        if (++calls == 1) rar.StopProcessing = true;
    };
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_STOPPED);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::is_empty(out.path()));
    // The flag stays set until the caller clears it.
    EXPECT_FALSE(rar.Process());
    // Clearing the flag and the handler lets the same object extract the whole archive, so a
    // stopped object stays usable.
    rar.StopProcessing = false;
    rar.OnProgress = nullptr;
    EXPECT_TRUE(rar.Process()) << rar.ErrorMessage();
    EXPECT_EQ(vexlo::test::readFile(out / "big.bin"), data);
}

// Faults in the volumes of a compressed RAR4 set, whose 242 MB entry is unpacked
// from the joined volumes: each ends with its error and leaves no file of it.
TEST(RarArchive, CompressedRar4VolumeFaults) {
    NEED_FIXTURES();
    // Every fault hits volume 2 of the four-volume set; ArrivesLater holds it back as spare.rar
    // until it is asked for.
    enum Fault { Missing, Truncated, Flipped, ArrivesLater };
    // The message is matched as a prefix via rfind(message, 0) == 0. The empty prefix of the
    // ArrivesLater case always matches, so the wording is not checked on success.
    struct Case {
        Fault fault;
        int code;
        const char* message;  // the start of ErrorMessage()
        int errorEvents;
    } cases[] = {
        {Missing, ERAR_EOPEN, "Error, file missing ", 0},
        {Truncated, ERAR_BAD_ARCHIVE, "Unexpected end of archive ", 1},
        {Flipped, ERAR_BAD_DATA, "CRC error or corrupt data: ppmd_lzss_conversion_test.txt", 1},
        {ArrivesLater, ERAR_SUCCESS, "", 0},
    };
    for (const auto& c : cases) {
        TempDir dir, out;
        const fs::path spare = dir / "spare.rar";
        for (int i = 1; i <= 4; ++i) {
            std::string name = "rar4-multivolume.part000" + std::to_string(i) + ".rar";
            std::string bytes = vexlo::test::readFile(fixtures() / name);
            // Volume 2 is cut to half its size, or has the byte at offset 30000 XORed with 0x5A,
            // or is not written at all; in the ArrivesLater case it is written as spare.rar.
            if (i == 2 && c.fault == Truncated) bytes.resize(bytes.size() / 2);
            if (i == 2 && c.fault == Flipped) bytes[30000] ^= 0x5A;
            if (i == 2 && c.fault == Missing) continue;
            vexlo::test::writeFile(i == 2 && c.fault == ArrivesLater ? spare : dir / name, bytes);
        }
        RarArchive rar;
        rar.FileName = dir / "rar4-multivolume.part0001.rar";
        rar.Directory = out.path();
        rar.OnVolChange = [&](const fs::path& next) {
            // Moves the spare into place only when the archive asks for a missing part, so the
            // archive first finds it absent and the handler then supplies it.
            if (c.fault == ArrivesLater && !fs::exists(next) && fs::exists(spare)) fs::rename(spare, next);
            return fs::exists(next);
        };
        int errorEvents = 0;
        rar.OnError = [&](int, const std::string&) { ++errorEvents; };
        EXPECT_EQ(rar.Process(), c.code == ERAR_SUCCESS) << c.fault;
        EXPECT_EQ(rar.ErrorCode(), c.code) << c.fault << ": " << rar.ErrorMessage();
        EXPECT_EQ(rar.ErrorMessage().rfind(c.message, 0), 0u) << c.fault << ": " << rar.ErrorMessage();
        EXPECT_EQ(errorEvents, c.errorEvents) << c.fault;
        fs::path big = out.path() / "ppmd_lzss_conversion_test.txt";
        // On failure the output folder must be empty: neither the large entry nor any entry after
        // it may remain.
        if (c.code == ERAR_SUCCESS) {
            EXPECT_EQ(sha256File(big), Ppmd);
            EXPECT_EQ(sha256File(out.path() / "testdir/LibarchiveAddingTest.html"), Html);
        } else {
            EXPECT_TRUE(fs::is_empty(out.path())) << c.fault;
        }
    }
}

// A damaged compressed entry of a RAR4 archive fails with a CRC error before
// its output gets its name; entries before it stay.
TEST(RarArchive, DamagedCompressedRar4EntryIsACrcError) {
    NEED_FIXTURES();
    TempDir dir, out;
    std::string bytes = vexlo::test::readFile(fixtures() / "rar4-compress-normal.rar");
    // The offset sums to 10441, and XOR with 0x01 flips a single bit there.
    bytes[7341 + 100 + 3000] ^= 0x01;  // inside the data of testdir/LibarchiveAddingTest.html
    vexlo::test::writeFile(dir / "damaged.rar", bytes);
    RarArchive rar;
    rar.FileName = dir / "damaged.rar";
    rar.Directory = out.path();
    std::vector<std::string> errors;
    rar.OnError = [&](int, const std::string& m) { errors.push_back(m); };
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_BAD_DATA);
    // Exactly one OnError message, naming the damaged entry, while the two entries before it are
    // complete.
    EXPECT_EQ(errors, std::vector<std::string>{"CRC error or corrupt data: testdir/LibarchiveAddingTest.html"});
    EXPECT_EQ(sha256File(out / "LibarchiveAddingTest.html"), Html);
    EXPECT_EQ(sha256File(out / "testdir/test.txt"), TestTxt);
    EXPECT_FALSE(fs::exists(out / "testdir/LibarchiveAddingTest.html"));
    std::size_t files = 0;
    // symlink_status keeps testlink from counting as a regular file, so the count must be 2: the
    // two files checked above.
    for (const auto& e : fs::recursive_directory_iterator(out.path())) files += fs::is_regular_file(e.symlink_status());
    EXPECT_EQ(files, 2u);
}

// Stopping inside a compressed RAR4 entry leaves nothing of it; progress
// counts its bytes as they are unpacked.
TEST(RarArchive, StopInsideACompressedRar4Entry) {
    NEED_FIXTURES();
    TempDir out;
    RarArchive rar;
    rar.FileName = fixtures() / "rar4-multivolume.part0001.rar";
    rar.Directory = out.path();
    std::vector<std::int64_t> progress;
    // Records every progress value and asks to stop once 64 << 20 = 67,108,864 bytes are reported.
    // The checks then need sorted values, a last value at or past that mark and below 241647978,
    // and nothing on disk.
    rar.OnProgress = [&](std::int64_t done) {
        progress.push_back(done);
        if (done >= (64 << 20)) rar.StopProcessing = true;
    };
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_STOPPED);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.back(), 64 << 20);
    EXPECT_LT(progress.back(), 241647978);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// The stored RAR4 volumes bench_rar measures: split data joins up, in a temp file or in place.
TEST(RarArchive, StoredRar4VolumesFromTheWriter) {
    TempDir dir;
    std::string data;
    // Each byte is i * 7 + (i >> 9) truncated to char. Shifting by 512 bytes adds 7 * 512 ≡ 0 and
    // raises i >> 9 by one, so every byte changes and data misplaced by 512 bytes does not compare
    // equal.
    for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 9)));
    // 300000 bytes in volumes of 128 * 1024 = 131072 bytes must give exactly three volumes.
    auto volumes = Rar4Writer::multiVolume(dir.path(), "old", "old.mkv", data, 128 * 1024);
    ASSERT_EQ(volumes.size(), 3u);
    // Both output modes must join the parts into the same bytes and report the volumes in the
    // writer's order.
    for (bool inPlace : {false, true}) {
        TempDir out;
        RarArchive rar;
        rar.FileName = volumes.front();
        rar.Directory = out.path();
        rar.WriteInPlace = inPlace;
        EXPECT_TRUE(rar.Process()) << rar.ErrorMessage();
        EXPECT_EQ(rar.UsedVolumes(), volumes);
        EXPECT_EQ(vexlo::test::readFile(out / "old.mkv"), data);
    }
}

TEST(RarArchive, ListWalksEveryVolumeAndWritesNothing) {
    NEED_FIXTURES();
    TempDir out;
    RarArchive rar;
    rar.FileName = fixtures() / "rar5-multiarchive.part01.rar";
    rar.Directory = out.path();
    rar.Mode = DFRAR_LIST;
    std::vector<RarHeaderData> headers;
    int volumeChanges = 0;
    rar.OnFileProcessing = [&](const RarHeaderData& h) { headers.push_back(h); };
    // Counts volume changes: eight parts give seven, which shows the listing walks the whole set.
    rar.OnVolChange = [&](const fs::path& next) {
        ++volumeChanges;
        return fs::exists(next);
    };
    ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].FileName, "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test");
    // Sizes come from headers alone; the output folder must stay empty afterwards.
    EXPECT_EQ(headers[0].UnpSize, 144608);
    EXPECT_EQ(headers[1].UnpSize, 365672);
    EXPECT_EQ(volumeChanges, 7);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(RarArchive, ListShowsEncryptionAndNeedsPasswordOnlyForEncryptedHeaders) {
    NEED_FIXTURES();
    for (const char* name : {"rar4-encrypted.rar", "rar5-encrypted.rar"}) {
        RarArchive rar;
        rar.FileName = fixtures() / name;
        rar.Mode = DFRAR_LIST;
        std::vector<std::pair<std::string, bool>> seen;
        // The RHDF_ENCRYPTED bit marks encrypted entries. No password is set, yet listing must
        // succeed, since only the data of b.txt and d.txt is encrypted.
        rar.OnFileProcessing = [&](const RarHeaderData& h) {
            seen.emplace_back(h.FileName, (h.Flags & RHDF_ENCRYPTED) != 0);
        };
        ASSERT_TRUE(rar.Process()) << name << ": " << rar.ErrorMessage();
        std::vector<std::pair<std::string, bool>> expected = {{"a.txt", false}, {"b.txt", true}, {"c.txt", false}, {"d.txt", true}};
        EXPECT_EQ(seen, expected) << name;
    }
    // With names encrypted too, listing without a password fails with ERAR_MISSING_PASSWORD. The
    // same object then lists all four entries once Password is set.
    for (const char* name : {"rar4-encrypted-filenames.rar", "rar5-encrypted-filenames.rar"}) {
        RarArchive rar;
        rar.FileName = fixtures() / name;
        rar.Mode = DFRAR_LIST;
        EXPECT_FALSE(rar.Process()) << name;
        EXPECT_EQ(rar.ErrorCode(), ERAR_MISSING_PASSWORD) << name;
        rar.Password = "password";
        int count = 0;
        rar.OnFileProcessing = [&](const RarHeaderData&) { ++count; };
        EXPECT_TRUE(rar.Process()) << name << ": " << rar.ErrorMessage();
        EXPECT_EQ(count, 4) << name;
    }
}

TEST(RarArchive, ProgressCountsEveryByte) {
    NEED_FIXTURES();
    TempDir out;
    RarArchive rar;
    rar.FileName = fixtures() / "rar5-multiarchive.part01.rar";
    rar.Directory = out.path();
    std::int64_t last = 0;
    bool increasing = true;
    // Each report must be strictly greater than the last, and the final one must equal the sum of
    // the unpacked sizes, 144608 + 365672 = 510280.
    rar.OnProgress = [&](std::int64_t done) {
        increasing = increasing && done > last;
        last = done;
    };
    ASSERT_TRUE(rar.Process());
    EXPECT_TRUE(increasing);
    EXPECT_EQ(last, 144608 + 365672);
}

TEST(RarArchive, FileFilterSkipsEntriesAcrossVolumes) {
    NEED_FIXTURES();
    // The 242 MB entry of this set is skipped, never decompressed.
    TempDir out;
    RarArchive rar;
    rar.FileName = fixtures() / "rar4-multivolume.part0001.rar";
    rar.Directory = out.path();
    // Accepts only names containing ".html".
    rar.FileFilter = [](const RarHeaderData& h) { return h.FileName.find(".html") != std::string::npos; };
    std::vector<std::string> names;
    // OnFileProcessing still sees all seven entries, refused ones included, and all four volumes
    // are opened, while only the two accepted files are extracted.
    rar.OnFileProcessing = [&](const RarHeaderData& h) { names.push_back(h.FileName); };
    ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(rar.UsedVolumes().size(), 4u);
    EXPECT_FALSE(fs::exists(out / "ppmd_lzss_conversion_test.txt"));
    EXPECT_EQ(sha256File(out / "LibarchiveAddingTest.html"), Html);
    EXPECT_EQ(sha256File(out / "testdir/LibarchiveAddingTest.html"), Html);
    EXPECT_EQ(rar.ExtractedFiles().size(), 2u);
}

// An existing output file: what each override setting and answer does.
TEST(RarArchive, ExistingFilesFollowTheOverrideSetting) {
    NEED_FIXTURES();
    // asked counts OnOverride calls, replaced means test2.bin no longer holds "old", and
    // laterExtracted tells whether test3.bin after it is written. Only OR_EVENT consults the
    // handler: OR_ALWAYS replaces and OR_NEVER keeps without asking, whatever the answer would be.
    // Abort ends the run with ERAR_STOPPED, before test3.bin.
    struct Case {
        RarOverrideMode mode;
        RarOverrideAnswer answer;
        bool ok;
        bool replaced;
        bool laterExtracted;
        int asked;
    } cases[] = {
        {OR_EVENT, RarOverrideAnswer::Abort, false, false, false, 1},
        {OR_EVENT, RarOverrideAnswer::Skip, true, false, true, 1},
        {OR_EVENT, RarOverrideAnswer::Overwrite, true, true, true, 1},
        {OR_ALWAYS, RarOverrideAnswer::Abort, true, true, true, 0},
        {OR_NEVER, RarOverrideAnswer::Overwrite, true, false, true, 0},
    };
    for (const auto& c : cases) {
        TempDir out;
        // A three-byte file in the place of one entry; test1.bin, before it, must be extracted in
        // every case.
        vexlo::test::writeFile(out / "test2.bin", "old");
        RarArchive rar;
        rar.FileName = fixtures() / "rar5-multiple-files.rar";
        rar.Directory = out.path();
        rar.OverrideEvent = c.mode;
        int asked = 0;
        rar.OnOverride = [&](const std::string& name) {
            EXPECT_EQ(name, "test2.bin");
            ++asked;
            return c.answer;
        };
        EXPECT_EQ(rar.Process(), c.ok) << rar.ErrorMessage();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(sha256File(out / "test1.bin"), T1);
        EXPECT_EQ(vexlo::test::readFile(out / "test2.bin") != "old", c.replaced);
        if (c.replaced) {
            EXPECT_EQ(sha256File(out / "test2.bin"), T2);
        }
        EXPECT_EQ(fs::exists(out / "test3.bin"), c.laterExtracted);
        if (!c.ok) {
            EXPECT_EQ(rar.ErrorCode(), ERAR_STOPPED);
        }
    }
}

// Play while downloading opens the file while the archive waits for a volume.
TEST(RarArchive, WriteInPlaceShowsThePartialFileWhileWaiting) {
    // 300000 bytes split into volumes of 100000 bytes. Each mode gets a fresh folder pair, so a
    // file from one mode cannot be seen by the other.
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 5);
    for (bool inPlace : {true, false}) {
        TempDir dir, out;
        auto parts = Rar5Writer::multiVolume(dir.path(), "movie", {"movie.mkv", data, "", false}, 100000);
        RarArchive rar;
        rar.FileName = parts[0];
        rar.Directory = out.path();
        rar.WriteInPlace = inPlace;
        const fs::path partial = out / "movie.mkv";
        std::uintmax_t sizeSeen = 0;
        bool seen = false;
        rar.OnVolChange = [&](const fs::path& next) {
            // When the third volume is asked for, the first two are done. In place, movie.mkv must
            // exist with some but not all of its bytes; otherwise nothing may exist at that name
            // yet.
            if (next == parts[2]) {
                seen = fs::exists(partial);
                if (seen) sizeSeen = fs::file_size(partial);
            }
            return fs::exists(next);
        };
        ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
        EXPECT_EQ(seen, inPlace);
        if (inPlace) {
            EXPECT_GT(sizeSeen, 0u);
            EXPECT_LT(sizeSeen, data.size());
        }
        EXPECT_EQ(vexlo::test::readFile(partial), data);
    }
}

// Crafted archives with names and links that lead out of the target folder.
TEST(RarArchive, RefusesEntriesOutsideTheTargetFolder) {
    // outside is checked relative to top; "" marks an absolute escape, checked through the fixed
    // /tmp path below. In "link chain", "a" points to ".", so "a/b" lies in target and points to
    // "..", which is top, and "a/b/evil.txt" would land in top.
    struct Case {
        const char* what;
        std::vector<Rar5Entry> entries;
        const char* outside;  // relative to the folder above the target
    } cases[] = {
        {"dot-dot", {{"../evil.txt", "x", "", false}}, "evil.txt"},
        {"dot-dot inside", {{"sub/../../evil.txt", "x", "", false}}, "evil.txt"},
        {"backslash dot-dot", {{"..\\evil.txt", "x", "", false}}, "evil.txt"},
        {"absolute", {{"/tmp/vexlo-evil-abs.txt", "x", "", false}}, ""},
        {"link out", {{"lnk", "", "../", false}, {"lnk/evil.txt", "x", "", false}}, "evil.txt"},
        {"absolute link", {{"lnk", "", "/etc", false}}, ""},
        {"link chain", {{"a", "", ".", false}, {"a/b", "", "..", false}, {"a/b/evil.txt", "x", "", false}}, "evil.txt"},
    };
    for (const auto& c : cases) {
        TempDir top;
        fs::create_directories(top / "target");
        vexlo::test::writeFile(top / "bad.rar", Rar5Writer::single(c.entries));
        RarArchive rar;
        rar.FileName = top / "bad.rar";
        rar.Directory = top / "target";
        std::string message;
        rar.OnError = [&](int, const std::string& m) { message = m; };
        // Each case must fail with ERAR_ECREATE and an OnError message containing "Refused".
        EXPECT_FALSE(rar.Process()) << c.what;
        EXPECT_EQ(rar.ErrorCode(), ERAR_ECREATE) << c.what;
        EXPECT_NE(message.find("Refused"), std::string::npos) << c.what << ": " << message;
        if (*c.outside) {
            EXPECT_FALSE(fs::exists(top / c.outside)) << c.what;
        }
        EXPECT_FALSE(fs::exists("/tmp/vexlo-evil-abs.txt"));
    }
    // Links that stay inside are fine.
    TempDir top;
    // Link targets that resolve inside target are accepted. "d/up" points to "../d/f.txt", which
    // from target/d is target/d/f.txt, and "here" points to "d", so here/f.txt reads that same
    // file.
    vexlo::test::writeFile(top / "ok.rar", Rar5Writer::single({{"d", "", "", true},
                                                              {"d/f.txt", "data", "", false},
                                                              {"d/up", "", "../d/f.txt", false},
                                                              {"here", "", "d", false}}));
    RarArchive rar;
    rar.FileName = top / "ok.rar";
    rar.Directory = top / "target";
    ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
    EXPECT_EQ(vexlo::test::readFile(top / "target/d/up"), "data");
    EXPECT_EQ(vexlo::test::readFile(top / "target/here/f.txt"), "data");
}

// Stored entries encrypted with AES-256: padding dropped, converted checksums checked.
TEST(RarArchive, EncryptedStoredEntries) {
    vexlo::test::Rar5Encryption enc;
    enc.password = "s3cret";
    // 100003 bytes is 3 past a multiple of 16, and "abc" is 3 bytes, so both entries end in cipher
    // padding that extraction must drop.
    std::string odd(100003, '\0');
    for (std::size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<char>(i * 17 + i / 3);
    TempDir dir;
    vexlo::test::writeFile(dir / "enc.rar", Rar5Writer::single({{"odd.bin", odd, "", false}, {"small.txt", "abc", "", false}}, &enc));
    struct Case {
        const char* password;
        int error;
    } cases[] = {{"s3cret", 0}, {"S3cret", ERAR_BAD_PASSWORD}, {"", ERAR_MISSING_PASSWORD}};
    for (const auto& c : cases) {
        TempDir out;
        RarArchive rar;
        rar.FileName = dir / "enc.rar";
        rar.Directory = out.path();
        rar.Password = c.password;
        EXPECT_EQ(rar.Process(), c.error == 0) << c.password << ": " << rar.ErrorMessage();
        EXPECT_EQ(rar.ErrorCode(), c.error) << c.password;
        if (c.error == 0) {
            EXPECT_EQ(vexlo::test::readFile(out / "odd.bin"), odd);
            EXPECT_EQ(vexlo::test::readFile(out / "small.txt"), "abc");
        } else {
            EXPECT_FALSE(fs::exists(out / "odd.bin"));
        }
    }
    // A flipped byte in the encrypted data fails the converted checksum.
    std::string archive = vexlo::test::readFile(dir / "enc.rar");
    // Flips bit 0x40 of the middle byte. The password is right, so the run must fail on the data
    // check with ERAR_BAD_DATA and leave no odd.bin.
    archive[archive.size() / 2] ^= 0x40;
    vexlo::test::writeFile(dir / "bad.rar", archive);
    TempDir out;
    RarArchive rar;
    rar.FileName = dir / "bad.rar";
    rar.Directory = out.path();
    rar.Password = "s3cret";
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_BAD_DATA) << rar.ErrorMessage();
    EXPECT_FALSE(fs::exists(out / "odd.bin"));
}

// A stored file split over encrypted volumes: one cipher chain, padding only in the last part.
TEST(RarArchive, EncryptedStoredVolumes) {
    vexlo::test::Rar5Encryption enc;
    enc.password = "vol";
    // 250007 bytes, not a multiple of 16, in volumes of 65536 bytes must give four parts.
    std::string data(250007, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 29 + i / 11);
    TempDir dir, out;
    auto parts = Rar5Writer::multiVolume(dir.path(), "enc", {"movie.mkv", data, "", false}, 65536, &enc);
    ASSERT_EQ(parts.size(), 4u);
    RarArchive rar;
    rar.FileName = parts[0];
    rar.Directory = out.path();
    rar.Password = "vol";
    ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
    EXPECT_EQ(rar.UsedVolumes().size(), 4u);
    EXPECT_EQ(vexlo::test::readFile(out / "movie.mkv"), data);
}

// Re-packs a RAR5 volume set with each file's data encrypted as one cipher chain
// (parts cut at 16-byte boundaries, padding only at the very end); headers stay plain.
std::vector<fs::path> encryptVolumeSet(const std::vector<fs::path>& volumes, const fs::path& outDir,
                                       const vexlo::test::Rar5Encryption& enc) {
    // body is the header from the type field on; afterSizes is where the type-specific fields
    // start in it; extra is the tail of body; data follows the header in the file.
    struct Block {
        std::string body;  // from the type field on
        std::uint64_t flags = 0, type = 0;
        std::size_t afterSizes = 0;  // offset in body of the type-specific fields
        std::string extra, data;
    };
    // Reads one little-endian base-128 number: seven low bits per byte, with the high bit meaning
    // more bytes follow. For example, bytes 0x96 0x01 give 0x16 + (1 << 7) = 150. at() throws if
    // the number runs past the string.
    auto vint = [](const std::string& s, std::size_t& pos) {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            unsigned char b = static_cast<unsigned char>(s.at(pos++));
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
    };
    std::vector<std::vector<Block>> sets;
    for (const auto& v : volumes) {
        std::string raw = vexlo::test::readFile(v);
        std::vector<Block> blocks;
        // Skips the 8-byte signature. Each block is 4 CRC bytes, a vint header size, the body,
        // then dataSize bytes of data; flag 1 adds an extra-area size and flag 2 a data size. A
        // type 5 block ends the scan of a volume.
        std::size_t pos = 8;
        while (pos < raw.size()) {
            std::size_t p = pos + 4;
            std::uint64_t size = vint(raw, p);
            Block b;
            b.body = raw.substr(p, size);
            std::size_t q = 0;
            b.type = vint(b.body, q);
            b.flags = vint(b.body, q);
            std::uint64_t extraSize = (b.flags & 1) ? vint(b.body, q) : 0;
            std::uint64_t dataSize = (b.flags & 2) ? vint(b.body, q) : 0;
            b.afterSizes = q;
            b.extra = b.body.substr(b.body.size() - extraSize);
            b.data = raw.substr(p + size, dataSize);
            pos = p + size + dataSize;
            blocks.push_back(b);
            if (b.type == 5) break;
        }
        sets.push_back(blocks);
    }
    // Encrypt each file's whole data and cut it again at 16-byte boundaries.
    std::vector<Block*> parts;
    // Joins the parts' data, encrypts it as one stream and cuts it again. Every part but the last
    // ends at its original end rounded down to 16, and the last takes the rest with the padding.
    // For parts of 100 and 60 bytes, ends are 100 and 160, so the first gets cipher bytes 0..96
    // and the last everything from 96.
    auto flush = [&]() {
        std::string plain;
        std::vector<std::size_t> ends;
        for (auto* b : parts) ends.push_back((plain += b->data).size());
        std::string cipher = enc.encrypt(plain);
        std::size_t from = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::size_t to = i + 1 < parts.size() ? ends[i] / 16 * 16 : cipher.size();
            parts[i]->data = cipher.substr(from, to - from);
            from = to;
        }
        parts.clear();
    };
    // Type 2 blocks are the file blocks. One with flag 0x10 continues in the next volume, so each
    // chain is flushed at its first part without that flag.
    for (auto& blocks : sets)
        for (auto& b : blocks)
            if (b.type == 2) {
                parts.push_back(&b);
                if (!(b.flags & 0x10)) flush();
            }
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // Starts each volume with the 8-byte signature, then writes non-file blocks unchanged and
        // file blocks rebuilt.
        std::string raw("Rar!\x1a\x07\x01\x00", 8);
        for (auto& b : sets[i]) {
            if (b.type != 2) {
                raw += Rar5Writer::header(b.body) + b.data;
                continue;
            }
            // Appends enc's record to each file block's extra area and sets flag 1, because the
            // extra area is no longer empty. The extra and data sizes are rewritten for the new
            // lengths, while the type-specific fields are copied unchanged.
            std::string extra = b.extra + enc.record(false);
            std::string body;
            Rar5Writer::vint(body, 2);
            Rar5Writer::vint(body, b.flags | 1);
            Rar5Writer::vint(body, extra.size());
            Rar5Writer::vint(body, b.data.size());
            body += b.body.substr(b.afterSizes, b.body.size() - b.afterSizes - b.extra.size());
            body += extra;
            raw += Rar5Writer::header(body) + b.data;
        }
        out.push_back(outDir / volumes[i].filename());
        vexlo::test::writeFile(out.back(), raw);
    }
    return out;
}

// Compressed files split over encrypted volumes: the last part loses its padding.
TEST(RarArchive, EncryptedCompressedVolumes) {
    NEED_FIXTURES();
    TempDir dir, out;
    std::vector<fs::path> plain;
    // Opens the unmodified fixture volumes part01 to part08 as the source of the encrypted set.
    for (int i = 1; i <= 8; ++i) plain.push_back(fixtures() / ("rar5-multiarchive.part0" + std::to_string(i) + ".rar"));
    vexlo::test::Rar5Encryption enc;
    enc.password = "multi";
    auto parts = encryptVolumeSet(plain, dir.path(), enc);
    RarArchive rar;
    rar.FileName = parts[0];
    rar.Directory = out.path();
    rar.Password = "multi";
    ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
    EXPECT_EQ(sha256File(out / "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test"),
              "b858933c12f1b907dac93a9428ae266c9fcb95df5cb88586fcd752a05305e1eb");
    EXPECT_EQ(sha256File(out / "home/antek/temp/build/unrar5/libarchive/bin/bsdtar_test"),
              "30e80423a3ed56cfc27d6fd79e3b40c087d42829aecaec01262e3727762bb2eb");
    // Reusing the object with a wrong password must give ERAR_BAD_PASSWORD.
    rar.Password = "wrong";
    TempDir out2;
    rar.Directory = out2.path();
    EXPECT_FALSE(rar.Process());
    EXPECT_EQ(rar.ErrorCode(), ERAR_BAD_PASSWORD);
}

TEST(RarArchive, BrokenVolumeNumberingIsAnErrorNotAShortFile) {
    TempDir dir, out;
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 7);
    // 300000 bytes in volumes of 100000 must give three parts. The unaltered set is extracted
    // first, so the failure below can only come from the header change.
    auto parts = Rar5Writer::multiVolume(dir.path(), "set", {"big.bin", data, "", false}, 100000);
    ASSERT_EQ(parts.size(), 3u);
    {
        RarArchive rar;
        rar.FileName = parts[0];
        rar.Directory = out.path();
        ASSERT_TRUE(rar.Process()) << rar.ErrorMessage();
        EXPECT_EQ(vexlo::test::readFile(out / "big.bin"), data);
    }
    // Part 2 claims to be volume 5.
    std::string second = vexlo::test::readFile(parts[1]);
    // The ASSERT confirms that part 2, right after its 8-byte signature, holds the header
    // mainHeader(true, 1) builds, so the replace hits exactly those bytes.
    std::string mainHeader = Rar5Writer::mainHeader(true, 1), wrong = Rar5Writer::mainHeader(true, 5);
    ASSERT_EQ(second.compare(8, mainHeader.size(), mainHeader), 0);
    second.replace(8, mainHeader.size(), wrong);
    vexlo::test::writeFile(parts[1], second);
    TempDir out2;
    RarArchive rar;
    rar.FileName = parts[0];
    rar.Directory = out2.path();
    // Any error code passes, but big.bin must not exist at all, not even as a short file.
    EXPECT_FALSE(rar.Process());
    EXPECT_NE(rar.ErrorCode(), ERAR_SUCCESS);
    EXPECT_FALSE(fs::exists(out2 / "big.bin"));
}

}  // namespace
