// Serpent-256-CBC of the NL SS protocol: known answers and the chunk and tail rule.
#include <gtest/gtest.h>

#include <gcrypt.h>

#include <random>

#include "base/Strings.h"
#include "search/nlss/NlssCipher.h"

namespace vexlo {
namespace {

std::string unhex(std::string_view h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}
std::string hexOf(std::string_view s) { return toHex(reinterpret_cast<const unsigned char*>(s.data()), s.size(), true); }

NlssCipher cipherOf(std::string_view keyHex, std::string_view ivHex = "00000000000000000000000000000000") {
    NlssCipher::Key key{};
    NlssCipher::Iv iv{};
    const std::string k = unhex(keyHex), v = unhex(ivHex);
    std::copy(k.begin(), k.end(), key.begin());
    std::copy(v.begin(), v.end(), iv.begin());
    return NlssCipher(key, iv);
}

// NESSIE verified test vectors for Serpent with a 256-bit key
// (Serpent-256-128.verified.test-vectors, published by the Serpent authors at
// www.cs.technion.ac.il/~biham/Reports/Serpent/): Set 1 vector 0, Set 4 vectors 0 and 1.
// With a zero vector, CBC over the plaintext followed by zero blocks gives
// E(P), E(E(P)), ...: block 1 is "cipher", block 100 "Iterated 100 times" and
// block 1000 "Iterated 1000 times". 1000 blocks cross the 8192-byte chunk border.
struct Nessie {
    const char* key;
    const char* plain;
    const char* cipher;
    const char* iter100;
    const char* iter1000;
};
const Nessie kNessie[] = {
    {"8000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "A223AA1288463C0E2BE38EBD825616C0", "739E0148971FD975B585EAFDBD659E2C", "BEFD00E0D6E27E56951DC6614440D286"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "00112233445566778899AABBCCDDEEFF",
     "2868B7A2D28ECD5E4FDEFAC3C4330074", "8BF56992354F3F1A0F4E49DCBA82CBC0", "9B1D8B34845DF9BFD36AAAD0CDA1C8FE"},
    {"2BD6459F82C5B300952C49104881FF482BD6459F82C5B300952C49104881FF48", "EA024714AD5C4D84EA024714AD5C4D84",
     "3E507730776B93FDEA661235E1DD99F0", "3B5462E5D87A40C4BE745E3994D5E373", "99D5D067EF7C787E6A764EB47DAC59AD"},
};

TEST(NlssCipher, NessieVectorsThroughCbcChaining) {
    for (const Nessie& v : kNessie) {
        SCOPED_TRACE(v.key);
        const NlssCipher c = cipherOf(v.key);
        std::string plain = unhex(v.plain);
        plain.resize(1000 * 16, '\0');
        std::string out;
        ASSERT_TRUE(c.encrypt(plain, out));
        ASSERT_EQ(out.size(), plain.size());
        EXPECT_EQ(hexOf(out.substr(0, 16)), v.cipher);
        EXPECT_EQ(hexOf(out.substr(99 * 16, 16)), v.iter100);
        EXPECT_EQ(hexOf(out.substr(999 * 16, 16)), v.iter1000);
        std::string back;
        ASSERT_TRUE(c.decrypt(out, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(NlssCipher, VectorStartsTheChain) {
    // CBC: C1 = E(P1 xor IV). With P1 = IV the first block is E(0) of Set 1 vector 0.
    const std::string ivHex = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    const NlssCipher c = cipherOf(kNessie[0].key, ivHex);
    std::string out;
    ASSERT_TRUE(c.encrypt(unhex(ivHex), out));
    EXPECT_EQ(hexOf(out), kNessie[0].cipher);
}

TEST(NlssCipher, PartialFinalBlockIsXoredWithEncryptedChain) {
    // Set 1 vector 0's key and a zero vector: a 5-byte message is XORed with E(IV) = E(0).
    const NlssCipher c = cipherOf(kNessie[0].key);
    std::string out;
    ASSERT_TRUE(c.encrypt(std::string(5, '\0'), out));
    EXPECT_EQ(hexOf(out), std::string(kNessie[0].cipher).substr(0, 10));
    // After one whole zero block the chain is C1 = E(0): the tail is XORed with E(E(0)),
    // which is block 2 of the iterated sequence.
    std::string full;
    ASSERT_TRUE(c.encrypt(std::string(32, '\0'), full));
    ASSERT_TRUE(c.encrypt(std::string(16 + 7, '\0'), out));
    EXPECT_EQ(out.substr(0, 16), full.substr(0, 16));
    EXPECT_EQ(out.substr(16), full.substr(16, 7));
}

TEST(NlssCipher, RoundTripKeepsLengthAcrossChunkBorders) {
    const auto c = NlssCipher::fromSettings("abcdefghijklmnopqrstuvwxyz012345", "000102030405060708090a0b0c0d0e0f");
    ASSERT_TRUE(c);
    std::mt19937 rng(7);
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 8191u, 8192u, 8193u, 100000u}) {
        SCOPED_TRACE(n);
        std::string plain(n, '\0');
        for (char& ch : plain) ch = static_cast<char>(rng());
        std::string sealed, back;
        ASSERT_TRUE(c->encrypt(plain, sealed));
        EXPECT_EQ(sealed.size(), n);
        if (n >= 16) {
            EXPECT_NE(sealed, plain);
        }
        ASSERT_TRUE(c->decrypt(sealed, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(NlssCipher, ChunksCarryTheChainLikeOneCbcRun) {
    // 8192 + 8192 + 100 bytes through libgcrypt's CBC in one call must equal our
    // chunked run on the whole blocks.
    const NlssCipher c = cipherOf(kNessie[1].key, "00112233445566778899AABBCCDDEEFF");
    std::string plain(16384 + 96, '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 31 + 7);
    std::string ours;
    ASSERT_TRUE(c.encrypt(plain, ours));
    gcry_cipher_hd_t h;
    ASSERT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_SERPENT256, GCRY_CIPHER_MODE_CBC, 0), 0u);
    const std::string key = unhex(kNessie[1].key), iv = unhex("00112233445566778899AABBCCDDEEFF");
    gcry_cipher_setkey(h, key.data(), 32);
    gcry_cipher_setiv(h, iv.data(), 16);
    std::string ref(plain.size(), '\0');
    gcry_cipher_encrypt(h, ref.data(), ref.size(), plain.data(), plain.size());
    gcry_cipher_close(h);
    EXPECT_EQ(ours, ref);
}

TEST(NlssCipher, SettingsAreChecked) {
    std::string why;
    EXPECT_FALSE(NlssCipher::fromSettings("short", "000102030405060708090a0b0c0d0e0f", &why));
    EXPECT_NE(why.find("32 characters"), std::string::npos);
    EXPECT_FALSE(NlssCipher::fromSettings("abcdefghijklmnopqrstuvwxyz012345", "0001020304050607", &why));
    EXPECT_FALSE(NlssCipher::fromSettings("abcdefghijklmnopqrstuvwxyz012345", "zz0102030405060708090a0b0c0d0e0f", &why));
    EXPECT_NE(why.find("hex"), std::string::npos);
    // The shipped defaults are well-formed placeholders.
    EXPECT_TRUE(NlssCipher::fromSettings("v3xl0nlss5erpent256key0000000000", "56584c4f2d4e4c53532d495630303031"));
}

}  // namespace
}  // namespace vexlo
