/*
 * Scans page text for the result-page parsers. Markers are found without regard to ASCII case, cut
 * out as views into the caller's text, and turned into decoded text or numbers. The number readers
 * fall back to fixed values instead of failing: 1 for sizes and ages, 0 for digit runs.
 */
#include "search/sites/SiteText.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "base/Strings.h"
#include "base/Utf8.h"

namespace vexlo {

// The search for `to` starts after the whole `from` marker, so the two never overlap. Example:
// "<i>2 days</i>" with from "<i>" and to "</i>" gives a = 0, start = 3, b = 9 and the view "2
// days".
std::string_view cutBetween(std::string_view s, std::string_view from, std::string_view to, std::size_t pos) {
    const std::size_t a = findNoCase(s, from, pos);
    if (a == std::string_view::npos) return {};
    const std::size_t start = a + from.size();
    const std::size_t b = to.empty() ? std::string_view::npos : findNoCase(s, to, start);
    return s.substr(start, b == std::string_view::npos ? std::string_view::npos : b - start);
}

namespace {

// The longest reference read: "&#x10FFFF;" and the longest name in the table fit.
constexpr std::size_t kMaxEntityLength = 10;

// Built once on first use. Lookups are case-sensitive, so "Auml" and "auml" are separate entries
// and "AMP" is not found.
const std::unordered_map<std::string_view, std::uint32_t>& namedEntities() {
    static const std::unordered_map<std::string_view, std::uint32_t> m = {
        {"amp", '&'},     {"lt", '<'},      {"gt", '>'},      {"quot", '"'},    {"apos", '\''},   {"nbsp", 0xA0},
        {"copy", 0xA9},   {"reg", 0xAE},    {"deg", 0xB0},    {"middot", 0xB7}, {"laquo", 0xAB},  {"raquo", 0xBB},
        {"auml", 0xE4},   {"ouml", 0xF6},   {"uuml", 0xFC},   {"Auml", 0xC4},   {"Ouml", 0xD6},   {"Uuml", 0xDC},
        {"szlig", 0xDF},  {"eacute", 0xE9}, {"egrave", 0xE8}, {"aacute", 0xE1}, {"agrave", 0xE0}, {"ccedil", 0xE7},
        {"euro", 0x20AC}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"trade", 0x2122},
    };
    return m;
}

}  // namespace

// A '&' that does not start a usable reference is copied alone and scanning resumes on the next
// byte, so the rest of a broken reference is copied literally.
std::string htmlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // An entity is short: look for its ";" only within kMaxEntityLength bytes.
        const std::string_view window = text.substr(i + 1, kMaxEntityLength);
        const std::size_t inWindow = window.find(';');
        // semi is an index into text, not into the window. npos stays npos, so the unterminated
        // case is a single test.
        const std::size_t semi = inWindow == std::string_view::npos ? inWindow : i + 1 + inWindow;
        if (semi == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            // Example: "&#x41;" gives ref "#x41", digits "41" read in base 16, and cp 0x41, so "A"
            // is output. The reference is taken only when strtoul consumed every digit and the
            // value lies in 1..0x10FFFF. Empty digits leave end null and fail, and "&#0;" stays as
            // text.
            const unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (end && *end == 0 && cp > 0 && cp <= 0x10FFFF) {
                appendUtf8(out, static_cast<std::uint32_t>(cp));
                done = true;
            }
        } else if (auto it = namedEntities().find(ref); it != namedEntities().end()) {
            appendUtf8(out, it->second);
            done = true;
        }
        if (done) {
            i = semi + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Everything from a '<' to the next '>' is dropped, brackets included. A '>' outside a tag is
// kept, and an unclosed '<' drops the rest. Example: "a<b>c>d" gives "ac>d".
std::string stripTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inTag = false;
    for (char c : text) {
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) out += c;
    }
    return out;
}

namespace {

// The number that ends right before position end (blanks between allowed).
bool numberBefore(std::string_view s, std::size_t end, double& out) {
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\xA0')) --end;
    std::size_t start = end;
    while (start > 0 && ((s[start - 1] >= '0' && s[start - 1] <= '9') || s[start - 1] == '.')) --start;
    if (start == end) return false;
    const std::string num(s.substr(start, end - start));
    char* stop = nullptr;
    out = std::strtod(num.c_str(), &stop);
    // The whole run must parse. "1.2.3" stops strtod at the second dot and fails, while "7." reads
    // as 7.
    return stop && *stop == 0;
}

}  // namespace

// Units are tried in list order, not text order, so a text holding both "kb" and "mb" is read as
// megabytes. The first unit found decides, giving 1 when no number precedes it. Example: "1.5 MB"
// lowers to "1.5 mb" and numberBefore reads 1.5, so the result is llround(1.5 * 1048576) =
// 1572864.
std::int64_t siteSizeBytes(std::string_view text, SizeUnits units) {
    const std::string t = toLower(text);
    struct Unit {
        const char* name;
        double factor;
    };
    static const Unit common[] = {{"mb", 1024.0 * 1024.0}, {"gb", 1024.0 * 1024.0 * 1024.0}, {"kb", 1024.0}};
    static const Unit bytes[] = {{"byte", 1.0}, {"b", 1.0}};
    auto tryUnit = [&](const Unit& u, std::int64_t& out) {
        const std::size_t at = t.find(u.name);
        if (at == std::string::npos) return false;
        double v = 0;
        // The bound keeps v * factor below 9e15, which is inside int64 and inside the range of
        // exactly represented doubles. A negative, oversized or missing number gives 1.
        out = numberBefore(t, at, v) && v >= 0 && v < 9e15 / u.factor ? std::llround(v * u.factor) : 1;
        return true;
    };
    std::int64_t out = 1;
    for (const auto& u : common)
        if (tryUnit(u, out)) return out;
    // "b" matches any 'b', so with WithBytes any text containing one ends here.
    if (units == SizeUnits::WithBytes)
        for (const auto& u : bytes)
            if (tryUnit(u, out)) return out;
    return 1;
}

// The last character names the unit (d, h or m, any case), and the number must end right before
// it. Example: "2.5h" gives 150. "3w", "h" alone and values above 1e7 give 1.
int siteAgeMinutes(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return 1;
    const char unit = asciiLower(t.back());
    const int factor = unit == 'd' ? 1440 : unit == 'h' ? 60 : unit == 'm' ? 1 : 0;
    double v = 0;
    if (factor == 0 || !numberBefore(t, t.size() - 1, v) || v > 1e7) return 1;
    return static_cast<int>(std::lround(v * factor));
}

// Each piece starts at its `open` (included) and stops before `close`. The next search starts
// after that close, so pieces never overlap. A missing close runs the last piece to the end and
// ends the scan.
std::vector<std::string_view> pieces(std::string_view s, std::string_view open, std::string_view close,
                                     std::size_t limit) {
    std::vector<std::string_view> out;
    std::size_t at = findNoCase(s, open);
    while (at != std::string_view::npos && out.size() < limit) {
        const std::size_t end = findNoCase(s, close, at + open.size());
        out.push_back(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = findNoCase(s, open, end + close.size());
    }
    return out;
}

// Positions found in the lower-cased copy cut the original text, so the page's case is kept.
// Example: "Size 700 MB" with unit " mb" finds it at 8, walks back over "700" to 5, and returns
// "700 MB".
std::string sizeTextBefore(std::string_view text, std::string_view unit) {
    const std::string lower = toLower(text);
    const std::size_t at = lower.find(unit);
    if (at == std::string::npos) return {};
    std::size_t start = at;
    while (start > 0 && lower[start - 1] == ' ') --start;
    while (start > 0 && ((lower[start - 1] >= '0' && lower[start - 1] <= '9') || lower[start - 1] == '.')) --start;
    return std::string(trim(text.substr(start, at + unit.size() - start)));
}

// Each marker adds one entry to both page.groupIds and page.groups, so the lists pair up by index.
// Example: `<option value="12" selected>Books <` gives id "12" and group "Books".
void readOptions(std::string_view box, std::string_view marker, SitePage& page) {
    for (std::size_t at = findNoCase(box, marker); at != std::string_view::npos; at = findNoCase(box, marker, at + marker.size())) {
        const std::string_view rest = box.substr(at + marker.size());
        const std::size_t gt = rest.find('>');
        if (gt == std::string_view::npos) break;
        std::string_view id = trim(rest.substr(0, gt));
        // An unquoted id ends at its first blank, so value=7 selected gives "7". A quoted id keeps
        // its blanks and is cut at its closing quote, or runs to its end without one.
        if (const std::size_t sp = id.find(' '); sp != std::string_view::npos && !id.empty() && id[0] != '"') id = id.substr(0, sp);
        if (id.size() >= 2 && id.front() == '"') id = id.substr(1, id.find('"', 1) == std::string_view::npos ? id.size() - 1 : id.find('"', 1) - 1);
        const std::string_view after = rest.substr(gt + 1);
        page.groupIds.push_back(htmlDecode(id));
        page.groups.push_back(htmlDecode(trim(after.substr(0, after.find('<')))));
    }
}

std::string percentEncode(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are read as unsigned so values above 0x7F index the table correctly. A space becomes
    // "%20".
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Stops at the first non-digit: "42abc" gives 42, "abc" gives 0. No digit is added once the value
// passes 100000000, so the result stays at most 1000000009, within int.
int leadingNumber(std::string_view s) {
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9' || v > 100000000) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Reads the final digit run forwards: "page 17" gives 17, "17 pages" gives 0.
int trailingNumber(std::string_view s) {
    std::size_t start = s.size();
    while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
    return leadingNumber(s.substr(start));
}

}  // namespace vexlo
