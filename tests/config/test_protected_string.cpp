/*
 * Tests the two encodings behind stored secrets. The first is plain Base64. The second is the
 * protected form: scrambleText mixes the bytes with a key that changes as it goes, and
 * encodeProtected wraps the Base64 of the result in bars. decodeProtected undoes both steps,
 * returns text without bars unchanged and returns an empty string for wrapped text that does not
 * decode.
 */
#include "config/ProtectedString.h"

#include <gtest/gtest.h>

#include "base/Base64.h"

using namespace vexlo;

// Standard Base64 vectors are checked in both directions. Then all 256 byte values, including NUL
// and bytes above 127, must survive a round trip.
TEST(Base64, MatchesRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto [plain, enc] : vectors) {
        EXPECT_EQ(base64Encode(plain), enc);
        std::string out;
        ASSERT_TRUE(base64Decode(enc, out)) << enc;
        EXPECT_EQ(out, plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string back;
    ASSERT_TRUE(base64Decode(base64Encode(all), back));
    EXPECT_EQ(back, all);
}

// Every malformed input must fail and also leave the output empty, so a caller never keeps "junk"
// or half-decoded data. The cases are a bad length, padding followed by data, three pads, a
// character outside the alphabet, a leading pad and a pad before a data character.
TEST(Base64, RejectsMalformedText) {
    for (const char* bad : {"Zg=", "Zm9", "Zg==Zg==", "Z===", "Zm9v!A==", "=Zg=", "Zm=v"}) {
        std::string out = "junk";
        EXPECT_FALSE(base64Decode(bad, out)) << bad;
        EXPECT_TRUE(out.empty());
    }
}

// Fixed expected strings make any change to the scrambling or the Base64 step fail this test. An
// empty secret is stored as a bare "||".
TEST(ProtectedString, KnownVectors) {
    // First byte by hand: 's' (0x73) ^ high byte of the start key 0x4E7A = 0x3D.
    EXPECT_EQ(scrambleText("secret"), std::string("\x3d\x1b\xac\xf2\xbd\xc0", 6));
    EXPECT_EQ(encodeProtected("secret"), "|PRus8r3A|");
    EXPECT_EQ(encodeProtected("p@ss word!"), "|Pq0kKzALFWszBA==|");
    EXPECT_EQ(encodeProtected(""), "||");
    EXPECT_EQ(decodeProtected("|PRus8r3A|"), "secret");
}

// The stored form must not hold the input right after the opening bar, which would be a plain
// copy. It must decode back exactly, and scrambling must undo itself for bytes 255 down to 0.
TEST(ProtectedString, RoundTripsAnyBytes) {
    std::string all;
    for (int i = 255; i >= 0; --i) all += static_cast<char>(i);
    for (const std::string& s : {std::string("a"), std::string("pass|with|bars"), std::string("  blanks  "), all}) {
        const std::string stored = encodeProtected(s);
        EXPECT_NE(stored.find(s), 1u) << "stored in clear";
        EXPECT_EQ(decodeProtected(stored), s);
        EXPECT_EQ(unscrambleText(scrambleText(s)), s);
    }
}

// Only text wrapped in two bars is decoded. Wrapped text that is not valid Base64 reads as empty,
// not as its raw bytes.
TEST(ProtectedString, ReadingRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"||", ""},                  // empty password
        {"|", ""},                   // a lone bar holds nothing
        {"plain text", "plain text"},  // no bars: taken as it stands
        {"|plain", "|plain"},        // one bar only: plain text
        {"|Zg=|", ""},               // length not a multiple of four
        {"|Zm9v!A==|", ""},          // not Base64
    };
    for (auto [stored, want] : cases) EXPECT_EQ(decodeProtected(stored), want) << stored;
}
