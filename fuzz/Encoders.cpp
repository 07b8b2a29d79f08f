/*
 * Builds encoded article parts from raw payload bytes: yEnc with its =ybegin/=yend lines and
 * CRC-32, UU and XX between "begin 644" and "end", and a MIME Base64 attachment. The yEnc, UU and
 * XX bodies come from the test line encoders, with only the header and trailer lines added here;
 * Base64 is encoded in place. All lines end in CRLF.
 */
#include "Encoders.h"

#include <cstdio>

#include "codec/Crc32.h"
#include "support/ArticleEncoders.h"

namespace vexlo::fuzz {

namespace {

constexpr char kB64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string yencArticle(std::string_view payload, std::size_t lineLen, std::string_view name) {
    // Zero would give no usable line length, so it falls back to 128 characters per line; the
    // header reports whichever value is used.
    if (lineLen == 0) lineLen = 128;
    char crc[9];
    // The CRC is written as exactly eight lowercase hex digits. The buffer holds nine so snprintf
    // has room for its terminating NUL.
    std::snprintf(crc, sizeof crc, "%08x", Crc32Update(0, payload.data(), payload.size()));
    return "=ybegin line=" + std::to_string(lineLen) + " size=" + std::to_string(payload.size()) + " name=" +
           std::string(name) + "\r\n" + test::yencLines(payload, lineLen) + "=yend size=" +
           std::to_string(payload.size()) + " crc32=" + crc + "\r\n";
}

std::string uuPart(std::string_view payload, std::string_view name) {
    return "begin 644 " + std::string(name) + "\r\n" + test::uuLines(payload) + "`\r\nend\r\n";
}

std::string xxPart(std::string_view payload, std::string_view name) {
    return "begin 644 " + std::string(name) + "\r\n" + test::xxLines(payload) + "+\r\nend\r\n";
}

std::string base64Part(std::string_view payload, std::string_view name) {
    std::string out = "Content-Disposition: attachment; filename=\"" + std::string(name) + "\"\r\n\r\n";
    std::string line;
    // Each pass turns up to three input bytes into four output characters.
    for (std::size_t g = 0; g < payload.size(); g += 3) {
        unsigned v = 0;
        // n is the number of real bytes in this group, from 1 to 3. Missing bytes are shifted in
        // as zero, and their output places become '='. Example: a 4-byte payload gives one full
        // group (4 characters) and then n=1, which gives 2 characters plus "==", 8 in all.
        const std::size_t n = payload.size() - g < 3 ? payload.size() - g : 3;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(payload[g + k]) : 0u);
        line += kB64Alphabet[(v >> 18) & 63];
        line += kB64Alphabet[(v >> 12) & 63];
        line += n > 1 ? kB64Alphabet[(v >> 6) & 63] : '=';
        line += n > 2 ? kB64Alphabet[v & 63] : '=';
        // 76 characters is 19 whole groups. Only the final line, flushed below, can be shorter or
        // end in padding.
        if (line.size() == 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    // An empty payload adds no data line, so only the header and the blank line remain.
    if (!line.empty()) out += line + "\r\n";
    return out;
}

}  // namespace vexlo::fuzz
