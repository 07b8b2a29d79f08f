/*
 * Decodes yEnc data lines back to raw bytes as a test oracle; every line beginning with "=y"
 * (header, part and trailer lines) is skipped and the rest are joined.
 */
#pragma once
// Decodes the data lines of a single-part or multipart yEnc body (test oracle).
#include <string>
#include <string_view>

namespace vexlo::test {

inline std::string decodeYencBody(std::string_view body) {
    std::string out;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t e = body.find("\r\n", pos);
        if (e == std::string_view::npos) e = body.size();
        std::string_view line = body.substr(pos, e - pos);
        pos = e + 2;
        if (line.substr(0, 2) == "=y") continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            // '=' escapes the next character, which loses 64 before the usual 42; unescaped 'k'
            // (107) decodes to 'A' (65).
            if (c == '=' && i + 1 < line.size()) c = static_cast<unsigned char>(line[++i] - 64);
            out += static_cast<char>(static_cast<unsigned char>(c - 42));
        }
    }
    return out;
}

}  // namespace vexlo::test
