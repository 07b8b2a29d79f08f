/*
 * Finds the last well-formed "(digits/digits)" counter of a subject by scanning right to left for
 * ")". It then checks the counter's numbers and cuts the counter out together with the blank
 * before it.
 */
#include "queue/ParsePartCount.h"

#include <limits>

namespace vexlo {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits to a number; false beyond 32-bit signed range.
bool digitsValue(std::string_view s, std::int64_t& out) {
    std::int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::int32_t>::max()) return false;
    }
    out = v;
    return true;
}

}  // namespace

PartCount ParsePartCount(std::string_view subject) {
    PartCount r;
    r.subject = std::string(subject);
    // Backwards from the end: ")" digits "/" digits "(".
    std::size_t open = std::string_view::npos, slash = 0, close = 0;
    // Each ")" from the end is tried in turn; a candidate lacking digits, the "/" or the "(" is
    // skipped in favour of the next one to its left.
    for (std::size_t end = subject.size(); end-- > 0;) {
        if (subject[end] != ')') continue;
        std::size_t i = end;
        std::size_t j = i;
        while (j > 0 && isDigit(subject[j - 1])) --j;
        if (j == i || j == 0 || subject[j - 1] != '/') continue;
        const std::size_t s = j - 1;
        std::size_t k = s;
        while (k > 0 && isDigit(subject[k - 1])) --k;
        if (k == s || k == 0 || subject[k - 1] != '(') continue;
        open = k - 1;
        slash = s;
        close = end;
        break;
    }
    if (open == std::string_view::npos) return r;
    std::int64_t part = 0, total = 0;
    if (!digitsValue(subject.substr(open + 1, slash - open - 1), part) ||
        !digitsValue(subject.substr(slash + 1, close - slash - 1), total))
        return r;
    // "(6/5)" and "(3/0)" leave the result at 1/1 with the subject unchanged.
    if (total < 1 || total < part) return r;
    std::string replacement;
    if (part == 0) {
        part = 1;
        total = 1;
        replacement = " (0part)";
    }
    r.part = part;
    r.total = total;
    // "Movie (3/10)" becomes "Movie" with part 3 and total 10; a counter with no blank before it,
    // as in "Movie(3/10)", keeps the subject whole but still sets the numbers.
    if (open == 0) {
        r.subject = replacement + std::string(subject.substr(close + 1));
    } else if (subject[open - 1] == ' ') {
        r.subject = std::string(subject.substr(0, open - 1)) + replacement + std::string(subject.substr(close + 1));
    }
    return r;
}

}  // namespace vexlo
