/*
 * Checks Md5 against published digests of short strings. It then checks that feeding data in
 * pieces after reset() gives the same digest as Md5::of() over all of it.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec/Md5.h"

using namespace vexlo;

TEST(Md5, Rfc1321Vectors) {
    const std::pair<std::string, std::string> rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [in, hex] : rows) EXPECT_EQ(Md5::hex(Md5::of(in.data(), in.size())), hex) << in;
}

TEST(Md5, PiecewiseEqualsWholeAndResetStartsOver) {
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    Md5 m;
    m.update("junk", 4);
    // reset() must discard the four bytes already fed.
    m.reset();
    // The 777-byte pieces cross the 64-byte block boundaries at varying points; the last piece is
    // 544 bytes.
    for (std::size_t off = 0; off < data.size(); off += 777) m.update(data.data() + off, std::min<std::size_t>(777, data.size() - off));
    EXPECT_EQ(m.final(), Md5::of(data.data(), data.size()));
}
