/*
 * Reads the values out of one yEnc keyword line (=ybegin, =ypart or =yend) into a Yencres and
 * moves the scan state on. Each value is found at the first place its key occurs anywhere in the
 * line. Depending on the field, it runs up to the next blank, to the end of the line, or over the
 * trimmed rest of the line.
 */
#include "codec/YencKeywords.h"

#include <string>

#include "base/Strings.h"

namespace vexlo {

namespace {

// Value behind key up to the next blank; empty when key is absent or no blank follows.
std::string valueToBlank(std::string_view line, std::size_t from) {
    const std::size_t b = line.find(' ', from);
    return b == std::string_view::npos ? std::string() : std::string(line.substr(from, b - from));
}

std::string fieldToBlank(std::string_view line, std::string_view key) {
    const std::size_t p = line.find(key);
    return p == std::string_view::npos ? std::string() : valueToBlank(line, p + key.size());
}

// Unlike fieldToBlank, a value that ends the line is kept: find gives npos, and substr then takes
// all the rest.
std::string fieldToBlankOrEnd(std::string_view line, std::string_view key) {
    const std::size_t p = line.find(key);
    if (p == std::string_view::npos) return {};
    const std::string_view v = line.substr(p + key.size());
    return std::string(v.substr(0, v.find(' ')));
}

std::string fieldRestTrimmed(std::string_view line, std::string_view key) {
    const std::size_t p = line.find(key);
    return p == std::string_view::npos ? std::string() : trimCopy(line.substr(p + key.size()));
}

}  // namespace

void yencKeywordLine(std::string_view line, YencScanState& st, Yencres& res) {
    // A line holding "ybegin " is tested first, so it wins over "yend" or "ypart" anywhere in the
    // same text.
    if (line.find("ybegin ") != std::string_view::npos) {
        if (st.begun) {
            st.done = true;  // a second header
            return;
        }
        res.line = fieldToBlank(line, "line=");
        res.size = fieldToBlank(line, "size=");
        // Only a header with name= starts the file. For example, "ybegin part=1 line=128 size=500
        // name=a b.bin" gives name "a b.bin" with its space kept, part "1", multipart true and an
        // empty total.
        if (line.find("name=") != std::string_view::npos) {
            res.name = fieldRestTrimmed(line, "name=");
            st.begun = true;
        }
        if (line.find("part=") != std::string_view::npos) {
            res.part = fieldToBlank(line, "part=");
            res.multipart = true;
        }
        res.total = fieldToBlank(line, "total=");
    } else if (line.find("yend") != std::string_view::npos) {
        st.done = true;
        res.endsize = fieldToBlank(line, "size=");
        // The leading blank keeps this key from matching inside "pcrc32=".
        res.crc32 = fieldToBlankOrEnd(line, " crc32=");
        res.pcrc32 = fieldToBlankOrEnd(line, "pcrc32=");
    } else if (line.find("ypart") != std::string_view::npos) {
        res.begin = fieldToBlank(line, "begin=");
        res.end = fieldRestTrimmed(line, "end=");
    }
}


}  // namespace vexlo
