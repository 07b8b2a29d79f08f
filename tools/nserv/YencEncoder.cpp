/*
 * Produces yEnc article bodies. encodeLines shifts each byte by 42 and escapes characters that
 * cannot appear raw with '=' plus a further shift of 64. It also wraps lines at the line length
 * and dot-stuffs them for NNTP. appendBody frames that output with the =ybegin, =ypart and =yend
 * lines and adds the CRC-32 values computed with zlib.
 */
#include "YencEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace vexlo::nserv {

void YencEncoder::encodeLines(const unsigned char* data, std::size_t n, int lineLength, std::string& out) {
    const std::size_t start = out.size();
    // Worst case: every byte escaped, plus a CRLF and a stuffed dot per line.
    out.resize(start + n * 2 + (n / static_cast<std::size_t>(lineLength) + 2) * 3);
    char* o = out.data() + start;
    int col = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i] + 42);
        bool esc = c == 0 || c == '\n' || c == '\r' || c == '=';
        // Space and tab are escaped only at the first or last column, or when they are the final
        // byte of the data; elsewhere they pass raw.
        if (!esc && (c == ' ' || c == '\t')) esc = col == 0 || col >= lineLength - 1 || i + 1 == n;
        // A line that starts with '.' gets an extra '.', so it cannot be read as the article's
        // terminating line.
        if (col == 0 && c == '.') *o++ = '.';
        if (esc) {
            *o++ = '=';
            *o++ = static_cast<char>(c + 64);
            // An escape takes two columns, so a line can run one column past lineLength. With 128,
            // an escape at column 127 ends the line at 129.
            col += 2;
        } else {
            *o++ = static_cast<char>(c);
            ++col;
        }
        if (col >= lineLength) {
            *o++ = '\r';
            *o++ = '\n';
            col = 0;
        }
    }
    // Closes a last partial line; data that ends exactly on a full line already has its CRLF.
    if (col > 0) {
        *o++ = '\r';
        *o++ = '\n';
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void YencEncoder::appendBody(const ServedFile& file, const Article& a, const std::string& raw, int lineLength, std::string& out) {
    char line[512];
    int len = std::snprintf(line, sizeof line, "=ybegin part=%d total=%d line=%d size=%lld name=%s\r\n", a.part, file.parts,
                            lineLength, static_cast<long long>(file.size), file.name.c_str());
    out.append(line, static_cast<std::size_t>(std::min<int>(len, sizeof line - 1)));
    // yEnc offsets are 1-based and inclusive: an article at offset 0 with length 500000 gets
    // begin=1 end=500000.
    len = std::snprintf(line, sizeof line, "=ypart begin=%lld end=%lld\r\n", static_cast<long long>(a.offset + 1),
                        static_cast<long long>(a.offset + a.length));
    out.append(line, static_cast<std::size_t>(len));
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    encodeLines(bytes, raw.size(), lineLength, out);
    const auto pcrc = static_cast<unsigned>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(raw.size())));
    // Only the last part carries the whole file's CRC as well as its own part CRC.
    if (a.part == file.parts)
        len = std::snprintf(line, sizeof line, "=yend size=%lld part=%d pcrc32=%08x crc32=%08x\r\n",
                            static_cast<long long>(a.length), a.part, pcrc, static_cast<unsigned>(file.crc32));
    else
        len = std::snprintf(line, sizeof line, "=yend size=%lld part=%d pcrc32=%08x\r\n", static_cast<long long>(a.length),
                            a.part, pcrc);
    out.append(line, static_cast<std::size_t>(len));
}

}  // namespace vexlo::nserv
