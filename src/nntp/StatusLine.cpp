/*
 * Reads fields from an NNTP status line by moving one shared position through the text, so numbers
 * and words can be taken in turn from the same line.
 */
#include "nntp/StatusLine.h"

namespace vexlo {

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::int64_t parseStatusNumber(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    bool neg = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) neg = s[pos++] == '-';
    std::uint64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // From 2^59 on, further digits are consumed but no longer added, so a long run of digits
        // never overflows.
        if (v < (std::uint64_t(1) << 59)) v = v * 10 + std::uint64_t(s[pos] - '0');
        ++pos;
    }
    const auto r = static_cast<std::int64_t>(v);
    return neg ? -r : r;
}

std::string_view parseStatusWord(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '\r' && s[pos] != '\n') ++pos;
    return s.substr(start, pos - start);
}

std::string_view parseMessageId(std::string_view s) {
    const std::size_t lt = s.find('<');
    if (lt == std::string_view::npos) return {};
    const std::size_t gt = s.find('>', lt + 1);
    // "223 5 <a@b> x" gives "a@b"; without a closing ">" the rest of the text is returned.
    return s.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1);
}

}  // namespace vexlo
