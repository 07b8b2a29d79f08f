/*
 * Byte-string helpers: ASCII-only case folding and comparison, trimming, splitting and joining,
 * strict and lenient integer parsing, and hex formatting.
 */
#include "base/Strings.h"

#include <charconv>
#include <limits>

namespace vexlo {

std::string toLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiLower(c);
    return r;
}

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiUpper(c);
    return r;
}

// Every byte up to and including the space counts as a blank, so tabs, newlines and other control
// bytes are trimmed too.
std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string trimCopy(std::string_view s) { return std::string(trim(s)); }

bool startsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }
bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
bool startsWithNoCase(std::string_view s, std::string_view p) { return s.size() >= p.size() && equalsNoCase(s.substr(0, p.size()), p); }
bool endsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsNoCase(s.substr(s.size() - p.size()), p);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compares as unsigned bytes, so bytes 0x80 and above sort after all ASCII.
        const auto x = static_cast<unsigned char>(asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal common parts the shorter string sorts first, e.g. "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::size_t findNoCase(std::string_view s, std::string_view needle, std::size_t from) {
    // Written as a subtraction so from + needle.size() cannot overflow; a from past the end gives
    // npos.
    if (from > s.size() || needle.size() > s.size() - from) return std::string_view::npos;
    // An empty needle matches at from itself, even when from equals s.size().
    if (needle.empty()) return from;
    const char first = asciiLower(needle[0]);
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i)
        if (asciiLower(s[i]) == first && equalsNoCase(s.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

// Always returns at least one item: "" gives {""}, "a,,b" gives {"a","","b"}, and a trailing
// separator gives a trailing empty item.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string r;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) r += sep;
        r += parts[i];
    }
    return r;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and never advance, so the text is returned
    // unchanged.
    if (from.empty()) return std::string(s);
    std::string r;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(from, start);
        if (p == std::string_view::npos) break;
        r.append(s.substr(start, p - start));
        r.append(to);
        // Scanning resumes after the replaced text, so matches do not overlap and the inserted
        // text is never searched: replacing "aa" in "aaa" gives one replacement.
        start = p + from.size();
    }
    r.append(s.substr(start));
    return r;
}

bool parseInt64(std::string_view s, std::int64_t& out) {
    if (s.empty()) return false;
    // A leading '+' is skipped because from_chars accepts only '-'.
    std::size_t i = (s[0] == '+') ? 1 : 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), out);
    // Fails on overflow and on any trailing byte, so "12x" and "12 " are both refused.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseInt(std::string_view s, int& out) {
    std::int64_t v;
    // Parses as 64-bit first, so a value outside int's range fails instead of wrapping.
    if (!parseInt64(s, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

std::int64_t toInt64Def(std::string_view s, std::int64_t def) {
    std::int64_t v;
    // Trims blanks on both sides before the strict parse, so " 42 " gives 42 and "4 2" gives def.
    return parseInt64(trim(s), v) ? v : def;
}

int toIntDef(std::string_view s, int def) {
    int v;
    return parseInt(trim(s), v) ? v : def;
}

std::string toHex(const unsigned char* data, std::size_t n, bool upper) {
    static const char* lo = "0123456789abcdef";
    static const char* up = "0123456789ABCDEF";
    const char* d = upper ? up : lo;
    // Two digits per byte, high nibble first: the byte 0xA5 gives "a5".
    std::string r(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        r[2 * i] = d[data[i] >> 4];
        r[2 * i + 1] = d[data[i] & 15];
    }
    return r;
}

std::string hex8(std::uint32_t v) {
    static const char* d = "0123456789ABCDEF";
    std::string r(8, '0');
    // Fills from the right, one nibble per step, so 0x1F gives "0000001F".
    for (int i = 7; i >= 0; --i, v >>= 4) r[static_cast<std::size_t>(i)] = d[v & 15];
    return r;
}

}  // namespace vexlo
