/*
 * Text helpers for the queue: cleaning a name for use as a file name, formatting byte counts in KB
 * to TB, and describing the age of a date. The size functions share formatScaled and differ only
 * in divisor and unit. FormatAge without a now argument uses the local clock.
 */
#include "queue/QueueText.h"

#include <cmath>
#include <cstdlib>

#include "base/Strings.h"

namespace vexlo {

std::string CleanFileName(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // Example: " name?. " is trimmed to "name?.", loses the question mark, then loses its trailing
    // dot, giving "name".
    std::string out;
    out.reserve(t.size());
    for (char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 255) continue;
        switch (ch) {
            case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
                continue;
            default:
                out += ch;
        }
    }
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

namespace {

// value with thousands separators and 0..2 decimals, rounding half away from zero.
std::string formatScaled(std::int64_t bytes, double divisor, int decimals, const char* unit) {
    if (decimals < 0) decimals = 0;
    if (decimals > 2) decimals = 2;
    // Values are rounded to whole units of the last decimal before being split. Example: 1536000
    // bytes at 1 decimal is 1500.0, which is 15000 units, so whole is 1500 and frac is 0, giving
    // "1,500.0 KB".
    const double scale = decimals == 0 ? 1 : (decimals == 1 ? 10 : 100);
    const double v = static_cast<double>(bytes) / divisor;
    const bool negative = v < 0;
    const long double scaled = std::round(std::fabs(v) * scale);
    auto units = static_cast<unsigned long long>(scaled);
    const auto whole = units / static_cast<unsigned long long>(scale);
    const auto frac = units % static_cast<unsigned long long>(scale);
    std::string digits = std::to_string(whole);
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        grouped += digits[i];
        // A comma follows each digit whose count of remaining digits is a multiple of three,
        // except the last digit.
        if ((n - 1 - i) % 3 == 0 && i + 1 < n) grouped += ',';
    }
    // A negative value that rounds to zero shows no minus sign.
    std::string out = (negative && units != 0) ? "-" + grouped : grouped;
    if (decimals > 0) {
        std::string f = std::to_string(frac);
        while (static_cast<int>(f.size()) < decimals) f.insert(f.begin(), '0');
        out += "." + f;
    }
    return out + unit;
}

}  // namespace

std::string FormatSize(std::int64_t bytes, int decimals) { return formatScaled(bytes, 1024.0, decimals, " KB"); }
std::string FormatSizeMB(std::int64_t bytes, int decimals) { return formatScaled(bytes, 1048576.0, decimals, " MB"); }
std::string FormatSizeGB(std::int64_t bytes, int decimals) { return formatScaled(bytes, 1073741824.0, decimals, " GB"); }
std::string FormatSizeTB(std::int64_t bytes, int decimals) { return formatScaled(bytes, 1099511627776.0, decimals, " TB"); }

std::string FormatAge(TDateTime date, TDateTime now) {
    // The absolute difference is used, so a date after now also yields a positive age.
    const long double seconds = std::fabs(static_cast<long double>(now) - date) * 86400.0L;
    // Whole minutes and hours, with a millisecond of slack against float noise.
    long double msf = seconds * 1000.0L + 0.5L;
    // A corrupt or absurd date (NaN, far out of range) shows the longest age instead of overflowing.
    if (!(msf < 9.0e18L)) msf = 9.0e18L;
    const auto ms = static_cast<long long>(msf);
    const long long m = ms / 60000;
    const long long h = ms / 3600000;
    if (h < 24) {
        if (m < 60) return std::to_string(m) + "m";
        // Example: 90 minutes gives m 90 and h 1, so the text is "1." plus (30*10/60) = 5, that is
        // "1.5h". Tenths are truncated, not rounded.
        return std::to_string(m / 60) + "." + std::to_string((m % 60) * 10 / 60) + "h";
    }
    const long long d = h / 24;
    // Example: 30 hours gives d 1 and tenths (6*10)/24 = 2, so the text is "1.2d".
    const long long tenths = ((h - 24 * d) * 10) / 24;
    return std::to_string(d) + "." + std::to_string(tenths) + "d";
}

std::string FormatAge(TDateTime date) { return FormatAge(date, nowLocal()); }

}  // namespace vexlo
