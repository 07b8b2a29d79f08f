// NL SS request texts and framing, reply end detection and inflation.
#include <gtest/gtest.h>
#include <zlib.h>

#include "base/Base64.h"
#include "search/nlss/NlssCipher.h"
#include "search/nlss/NlssWire.h"

namespace vexlo {
namespace {

// Compresses at level 6 with the given window bits, where 15 gives a zlib stream and 31 (15 + 16)
// a gzip one; deflateBound sizes the buffer so one Z_FINISH call completes, and the string is then
// cut to total_out.
std::string deflateWith(std::string_view text, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(NlssWire, ProtocolTailAndSearchText) {
    struct Case {
        NlssCategory cat;
        int days;
        const char* expected;
    } cases[] = {
        {NlssCategory::General, 7, "ssCliVer=39002\rssCat=other\rssDays=07\rssUser=ME\r"},
        {NlssCategory::Erotica, 15, "ssCliVer=39002\rssCat=image\rssDays=15\rssUser=ME\r"},
        {NlssCategory::General, 200, "ssCliVer=39002\rssCat=other\rssDays=200\rssUser=ME\r"},
        {NlssCategory::General, 1, "ssCliVer=39002\rssCat=other\rssDays=01\rssUser=ME\r"},
    };
    // Days are padded to at least two digits (7 to 07, 1 to 01, 200 unchanged), General maps to
    // ssCat=other and Erotica to image, and every field ends in \r.
    for (const auto& c : cases) EXPECT_EQ(nlssProtocolTail(c.cat, c.days, "ME"), c.expected);
    EXPECT_EQ(nlssSearchRequest("linux iso", "T\r"), "req=search\rsearchfor=linux iso\rT\r");
    // Each entry is id, key and part count joined by commas, with | between entries.
    EXPECT_EQ(nlssIdsRequest({{"11", "aa", 3}, {"12", "bb", 40}}, "T\r"), "req=getids\rcrcs=11,aa,3|12,bb,40\rT\r");
}

TEST(NlssWire, RequestIsCompressedEncipheredAndFramed) {
    // A 32-character key and a 32-hex-digit IV.
    const auto cipher = NlssCipher::fromSettings("abcdefghijklmnopqrstuvwxyz012345", "009e604a6e419cd6a010ed980eea3d8a");
    ASSERT_TRUE(cipher);
    const std::string text = nlssSearchRequest("some words", nlssProtocolTail(NlssCategory::General, 7, "id"));
    std::string wire;
    ASSERT_TRUE(nlssEncodeRequest(text, *cipher, wire));
    ASSERT_EQ(wire.substr(0, 3), "cr3");
    ASSERT_EQ(wire.substr(wire.size() - 8), "<SS_EOF>");
    std::string sealed, packed;
    // The payload sits between the 3-byte "cr3" prefix and the 8-byte end marker, hence size − 11
    // bytes from offset 3.
    ASSERT_TRUE(base64Decode(wire.substr(3, wire.size() - 11), sealed));
    ASSERT_TRUE(cipher->decrypt(sealed, packed));
    // zlib header of level 1: 0x78 0x01.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x01);
    // The buffer is exactly the plain text's size, so uncompress fails if the packed stream holds
    // more.
    std::string plain(text.size(), '\0');
    uLongf n = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &n, reinterpret_cast<const Bytef*>(packed.data()),
                         static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(plain, text);
}

TEST(NlssWire, ReplyEnd) {
    EXPECT_TRUE(nlssReplyComplete("x<SS_EOF>"));
    EXPECT_TRUE(nlssReplyComplete("x<SS_EOFZ"));  // only the first seven of the last eight count
    EXPECT_FALSE(nlssReplyComplete("<SS_EOF>"));  // not longer than 8 bytes
    EXPECT_FALSE(nlssReplyComplete("abc<SS_EOF"));
    EXPECT_FALSE(nlssReplyComplete(""));
}

TEST(NlssWire, InflatesZlibAndGzipBodies) {
    const std::string text = "res=1\tSubject\t100\t1\t1\t0\tg\tp\tk\r";
    // Window bits 15 make a zlib body and 31 a gzip body; both must inflate to the same text.
    for (int bits : {15, 31}) {
        std::string out, why;
        ASSERT_TRUE(nlssInflateReply(deflateWith(text, bits) + "<SS_EOF>", out, why)) << why;
        EXPECT_EQ(out, text);
    }
}

TEST(NlssWire, DamagedBodiesAreRefused) {
    const std::string good = deflateWith(std::string(5000, 'a'), 15);
    struct Case {
        std::string reply;
        const char* why;
    } cases[] = {
        {"not compressed at all<SS_EOF>", "does not decompress"},
        {good.substr(0, good.size() / 2) + "<SS_EOF>", "truncated"},
        {"x<SS_EOF>", "truncated"},
        {good, "end marker"},
    };
    // The last case is a whole stream with no end marker, refused for that alone; out starts as
    // "stale" to show each failure clears it.
    for (const auto& c : cases) {
        std::string out = "stale", why;
        EXPECT_FALSE(nlssInflateReply(c.reply, out, why));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(NlssWire, BombIsRefusedAtTheCap) {
    // 64 MB of zeros compress to about 64 KB; a 1 MB cap must stop it early.
    const std::string bomb = deflateWith(std::string(64u << 20, '\0'), 15);
    std::string out, why;
    // 1u << 20 is the 1048576 that the message must name.
    EXPECT_FALSE(nlssInflateReply(bomb + "<SS_EOF>", out, why, 1u << 20));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(why.find("more than 1048576 bytes"), std::string::npos) << why;
    // The same stream is fine under a cap it fits.
    EXPECT_TRUE(nlssInflateReply(bomb + "<SS_EOF>", out, why, 65u << 20));
    EXPECT_EQ(out.size(), 64u << 20);
}

}  // namespace
}  // namespace vexlo
