/*
 * Produces article body text in the yEnc, UU and XX encodings, for building test articles without
 * the code under test. yencLines works byte by byte, escapes as it goes and ends a line once the
 * column count reaches the line length. uuLines and xxLines share sixBitLines and differ only in
 * the 64-character alphabet they pass to it.
 */
#include "support/ArticleEncoders.h"

namespace vexlo::test {

std::string yencLines(std::string_view data, std::size_t lineLen) {
    std::string s;
    std::size_t col = 0;
    for (unsigned char b : data) {
        // The addition wraps modulo 256: byte 214 gives 0, which the next test escapes as "="
        // followed by 0 + 64 = 64.
        const unsigned char c = static_cast<unsigned char>(b + 42);
        if (c == 0 || c == '\r' || c == '\n' || c == '=' || (col == 0 && (c == '.' || c == ' ' || c == '\t'))) {
            s += '=';
            s += static_cast<char>(c + 64);
            // An escape counts as two columns, so a line can run one character past lineLen: from
            // column 127 with lineLen 128, an escape reaches 129 and then the line breaks.
            col += 2;
        } else {
            s += static_cast<char>(c);
            ++col;
        }
        if (col >= lineLen) {
            s += "\r\n";
            col = 0;
        }
    }
    // Ends a short final line; empty input gives an empty string.
    if (col) s += "\r\n";
    return s;
}

namespace {

// Three bytes to four 6-bit digits of `alphabet`, 45 bytes a line after the count digit.
std::string sixBitLines(std::string_view data, const char* alphabet) {
    std::string s;
    for (std::size_t off = 0; off < data.size(); off += 45) {
        const std::string_view chunk = data.substr(off, 45);
        // The count digit is the chunk's byte count as an alphabet index. A 46-byte input gives a
        // line with count 45 and 60 digits, then a line with count 1 and 4 digits.
        s += alphabet[chunk.size()];
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            const unsigned a = static_cast<unsigned char>(chunk[i]);
            // A short final group is padded with zero bytes, so every group still yields four
            // digits.
            const unsigned b = i + 1 < chunk.size() ? static_cast<unsigned char>(chunk[i + 1]) : 0;
            const unsigned c = i + 2 < chunk.size() ? static_cast<unsigned char>(chunk[i + 2]) : 0;
            s += alphabet[a >> 2];
            s += alphabet[((a & 3) << 4) | (b >> 4)];
            s += alphabet[((b & 15) << 2) | (c >> 6)];
            s += alphabet[c & 63];
        }
        s += "\r\n";
    }
    return s;
}

const char kUU[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
const char kXX[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string uuLines(std::string_view data) { return sixBitLines(data, kUU); }

std::string xxLines(std::string_view data) { return sixBitLines(data, kXX); }

}  // namespace vexlo::test
