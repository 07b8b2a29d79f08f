#include "Encoders.h"

#include <cstdio>

#include "codec/Crc32.h"

namespace vexlo::fuzz {

namespace {

constexpr char kXxAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kB64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char uuChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); }

// Lines of 4-character groups for 3-byte groups, each line led by its byte count.
std::string groupLines(std::string_view payload, char (*enc)(unsigned)) {
    std::string out;
    for (std::size_t at = 0; at < payload.size(); at += 45) {
        const std::string_view line = payload.substr(at, 45);
        out += enc(static_cast<unsigned>(line.size()));
        for (std::size_t g = 0; g < line.size(); g += 3) {
            unsigned char b[3] = {};
            for (std::size_t k = 0; k < 3 && g + k < line.size(); ++k) b[k] = static_cast<unsigned char>(line[g + k]);
            out += enc(b[0] >> 2);
            out += enc(((b[0] & 3) << 4) | (b[1] >> 4));
            out += enc(((b[1] & 15) << 2) | (b[2] >> 6));
            out += enc(b[2] & 63);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

std::string yencArticle(std::string_view payload, std::size_t lineLen, std::string_view name) {
    if (lineLen == 0) lineLen = 128;
    std::string out = "=ybegin line=" + std::to_string(lineLen) + " size=" + std::to_string(payload.size()) +
                      " name=" + std::string(name) + "\r\n";
    std::size_t col = 0;
    for (unsigned char c : payload) {
        const unsigned char e = static_cast<unsigned char>(c + 42);
        if (e == 0 || e == '\n' || e == '\r' || e == '=') {
            out += '=';
            out += static_cast<char>(e + 64);
            col += 2;
        } else {
            out += static_cast<char>(e);
            ++col;
        }
        if (col >= lineLen) {
            out += "\r\n";
            col = 0;
        }
    }
    if (col) out += "\r\n";
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", Crc32Update(0, payload.data(), payload.size()));
    return out + "=yend size=" + std::to_string(payload.size()) + " crc32=" + crc + "\r\n";
}

std::string uuPart(std::string_view payload, std::string_view name) {
    return "begin 644 " + std::string(name) + "\r\n" + groupLines(payload, uuChar) + "`\r\nend\r\n";
}

std::string xxPart(std::string_view payload, std::string_view name) {
    auto xx = [](unsigned v) { return kXxAlphabet[v & 63]; };
    return "begin 644 " + std::string(name) + "\r\n" + groupLines(payload, xx) + "+\r\nend\r\n";
}

std::string base64Part(std::string_view payload, std::string_view name) {
    std::string out = "Content-Disposition: attachment; filename=\"" + std::string(name) + "\"\r\n\r\n";
    std::string line;
    for (std::size_t g = 0; g < payload.size(); g += 3) {
        unsigned v = 0;
        const std::size_t n = payload.size() - g < 3 ? payload.size() - g : 3;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(payload[g + k]) : 0u);
        line += kB64Alphabet[(v >> 18) & 63];
        line += kB64Alphabet[(v >> 12) & 63];
        line += n > 1 ? kB64Alphabet[(v >> 6) & 63] : '=';
        line += n > 2 ? kB64Alphabet[v & 63] : '=';
        if (line.size() == 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\r\n";
    return out;
}

}  // namespace vexlo::fuzz
