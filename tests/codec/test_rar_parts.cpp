// The pieces under the RAR component: volume names, safe entry paths, RAR5 keys.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

#include "codec/rar/Rar5Decryptor.h"
#include "codec/rar/RarVolumeSet.h"
#include "codec/rar/SafeEntryPath.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

// Each case gives the current volume name, the numbering scheme and the expected next name. With
// new numbering the part number keeps its digit width and grows only on overflow: part09 becomes
// part10 and part99 becomes part100. With old numbering .rar becomes .r00, the number counts on to
// r99, and then the letter advances to s00. Letter case is kept (A.RAR becomes A.R00). A numeric
// extension such as .001 steps the same way under either flag, and .099 becomes .100.
TEST(RarVolumeSet, NextVolumeNames) {
    struct Case {
        const char* current;
        bool newNumbering;
        const char* next;
    } cases[] = {
        {"/d/a.part01.rar", true, "/d/a.part02.rar"},
        {"/d/a.part09.rar", true, "/d/a.part10.rar"},
        {"/d/a.part99.rar", true, "/d/a.part100.rar"},
        {"/d/a.part0001.rar", true, "/d/a.part0002.rar"},
        {"/d/a.part1.rar", true, "/d/a.part2.rar"},
        {"/d/Movie.2009.part019.rar", true, "/d/Movie.2009.part020.rar"},
        {"/d/a.rar", false, "/d/a.r00"},
        {"/d/A.RAR", false, "/d/A.R00"},
        {"/d/a.r00", false, "/d/a.r01"},
        {"/d/a.r09", false, "/d/a.r10"},
        {"/d/a.r99", false, "/d/a.s00"},
        {"/d/a.001", false, "/d/a.002"},
        {"/d/a.001", true, "/d/a.002"},
        {"/d/a.099", false, "/d/a.100"},
    };
    // Streaming the input name tags any failure with the case that caused it.
    for (const auto& c : cases)
        EXPECT_EQ(RarVolumeSet::nextVolumeName(c.current, c.newNumbering), fs::path(c.next)) << c.current;
}

// resolve returns the root joined with the cleaned name, or an empty path when it refuses the
// name. Backslashes count as separators, and "." and empty components are dropped. A component
// only counts as ".." when it is exactly "..", so "..a/b.." is accepted. Refused are: empty and
// "." names, any ".." that climbs out, "d/.." (which lands on the root itself), absolute paths,
// and drive-letter forms with or without a separator.
TEST(SafeEntryPath, ResolvesOnlyNamesInsideTheRoot) {
    vexlo::test::TempDir dir;
    SafeEntryPath guard(dir.path());
    struct Case {
        const char* name;
        const char* result;  // relative to the root; null: refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"d/e/f.txt", "d/e/f.txt"},
        {"d\\e\\f.txt", "d/e/f.txt"},
        {"./d//f.txt", "d/f.txt"},
        {"..a/b..", "..a/b.."},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../x", nullptr},
        {"d/../../x", nullptr},
        {"d/..", nullptr},
        {"..\\x", nullptr},
        {"/etc/passwd", nullptr},
        {"\\x", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
    };
    for (const auto& c : cases) {
        fs::path p = guard.resolve(c.name);
        if (c.result)
            EXPECT_EQ(p, dir.path() / c.result) << c.name;
        else
            EXPECT_TRUE(p.empty()) << c.name;
    }
}

// linkTargetInside resolves a relative target against the directory of the link itself. So "../x"
// from sub/l lands on root/x and is allowed, while ".." from root/l lands outside and is refused.
// Existing links are followed: "escape/x" is refused because escape already points to the sibling
// "outside". parentInside accepts directories that do not exist yet, and refuses a parent that
// reaches outside through a link.
TEST(SafeEntryPath, LinksAndExistingLinksMustStayInside) {
    vexlo::test::TempDir dir;
    fs::create_directories(dir / "root/sub");
    fs::create_directories(dir / "outside");
    // The link is made before the guard is built, so the guard has to catch links that are already
    // on disk, not only those it sees being extracted.
    fs::create_symlink("../outside", dir / "root/escape");  // planted before extraction
    SafeEntryPath guard(dir / "root");
    const fs::path root = dir / "root";
    EXPECT_TRUE(guard.linkTargetInside(root / "l", "sub"));
    EXPECT_TRUE(guard.linkTargetInside(root / "sub/l", "../x"));
    // "." from root/l names the root itself and is accepted here, although resolve(".") refuses
    // it.
    EXPECT_TRUE(guard.linkTargetInside(root / "l", "."));
    EXPECT_FALSE(guard.linkTargetInside(root / "l", ".."));
    EXPECT_FALSE(guard.linkTargetInside(root / "sub/l", "../../x"));
    EXPECT_FALSE(guard.linkTargetInside(root / "l", "/etc"));
    EXPECT_FALSE(guard.linkTargetInside(root / "l", ""));
    EXPECT_FALSE(guard.linkTargetInside(root / "l", "escape/x"));
    EXPECT_TRUE(guard.parentInside(root / "sub/f"));
    EXPECT_TRUE(guard.parentInside(root / "new/deeper/f"));
    EXPECT_FALSE(guard.parentInside(root / "escape/f"));
}

class Rar5DecryptorKeys : public ::testing::TestWithParam<std::string> {};

// Empty, ordinary, exactly one SHA-256 block, and longer than a block (HMAC hashes such a key first).
INSTANTIATE_TEST_SUITE_P(Passwords, Rar5DecryptorKeys,
                         ::testing::Values(std::string(), std::string("pässword"), std::string(64, 'k'),
                                           std::string(100, 'x') + "\xC3\xA9"));

// With kdf 10 the test expects the key after 1024 PBKDF2-HMAC-SHA256 iterations, the hash key
// after 1040, and the check value derived from 1056. Each value is recomputed with OpenSSL, so the
// test is independent of how Rar5Decryptor chains its iterations.
TEST_P(Rar5DecryptorKeys, AreThePbkdf2ChainAfterCountAndSixteenMore) {
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string password = GetParam();
    const int kdf = 10;
    Rar5Decryptor keys(password, salt, kdf);
    auto pbkdf2 = [&](int iterations) {
        std::array<unsigned char, 32> out{};
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, iterations, EVP_sha256(), 32,
                          out.data());
        return out;
    };
    EXPECT_EQ(keys.key(), pbkdf2(1 << kdf));
    EXPECT_EQ(keys.hashKey(), pbkdf2((1 << kdf) + 16));
    // The check value folds the chain after 32 more iterations to 8 bytes, plus 4 bytes of its SHA-256.
    auto v = pbkdf2((1 << kdf) + 32);
    // The 12 bytes are the 8 folded bytes followed by 4 bytes of their digest, which is the layout
    // passwordMatches reads.
    unsigned char check[12] = {};
    // Byte i is folded into check[i % 8], so each of the 8 bytes takes the XOR of four chain
    // bytes: for example, bytes 0, 8, 16 and 24 go to check[0].
    for (int i = 0; i < 32; ++i) check[i % 8] ^= v[i];
    unsigned char digest[32];
    unsigned len = 0;
    EVP_Digest(check, 8, digest, &len, EVP_sha256(), nullptr);
    std::memcpy(check + 8, digest, 4);
    EXPECT_TRUE(keys.passwordMatches(check));
    check[8] ^= 1;  // damaged check field
    EXPECT_FALSE(keys.passwordMatches(check));
    // The digest byte is restored first, so the next failure is caused only by the damaged folded
    // byte.
    check[8] ^= 1;
    check[0] ^= 1;
    EXPECT_FALSE(keys.passwordMatches(check));
    // Same salt and count but a different password, which must fail against the check value of the
    // right one.
    EXPECT_FALSE(Rar5Decryptor(password + "x", salt, kdf).passwordMatches(check));
}
