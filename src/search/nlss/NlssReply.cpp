/*
 * Decodes the inflated NL SS replies. Both parsers split the text into lines and keep any line
 * without their result prefix as a service message. Search lines are split at tabs and checked
 * field by field; id lines are cut into fixed-size records. Text fields go from the service's
 * 8-bit code page to UTF-8, and nlssPartSizes later spreads a result's byte size over the parts
 * whose ids arrived.
 */
#include "search/nlss/NlssReply.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "base/Strings.h"
#include "base/Utf8.h"

namespace vexlo {

namespace {

constexpr std::int64_t kMaxSeconds = 253402300799;  // 9999-12-31 23:59:59

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (shown as U+FFFD).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};


// Lines end at CR only. The LF of a CRLF pair is removed from the start of the next line, and
// empty lines are skipped, so "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= lets the text after the last CR count as a line too.
    while (start <= text.size()) {
        std::size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) cr = text.size();
        std::string_view line = text.substr(start, cr - start);
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        if (!line.empty()) lines.push_back(line);
        start = cr + 1;
    }
    return lines;
}

std::string serviceMessage(std::string_view line) {
    return replaceAll(nlssTextToUtf8(line), "<br><br>", "\n");
}

// Both bounds are inclusive, and text that does not parse fails.
bool number(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    return parseInt64(s, out) && out >= lo && out <= hi;
}

// A message id we can send to a news server: printable, no blanks.
bool usableId(std::string_view id) {
    // Only control bytes, the blank and 0x7F are refused; bytes from 0x80 up pass.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F;
    });
}

}  // namespace

std::string nlssTextToUtf8(std::string_view text) {
    std::string out;
    // The extra eighth leaves room for non-ASCII bytes, which take two or three bytes in UTF-8.
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // Bytes 0xA0 to 0xFF keep their value as the code point. Only 0x80 to 0x9F go through the
        // table.
        if (u < 0x80) out += ch;
        else if (u < 0xA0) appendUtf8(out, kCp1252High[u - 0x80] ? kCp1252High[u - 0x80] : 0xFFFD);
        else appendUtf8(out, u);
    }
    return out;
}

std::string nlssSubject(std::string_view raw) {
    if (endsWith(raw, "\xA7)")) {
        // Without a blank, the subject is kept whole, marker included.
        const std::size_t blank = raw.rfind(' ');
        if (blank != std::string_view::npos) raw = raw.substr(0, blank);
    }
    return nlssTextToUtf8(raw);
}

NlssSearchReply parseNlssSearchReply(std::string_view text) {
    NlssSearchReply reply;
    for (std::string_view line : splitLines(text)) {
        // A line that is just "res=", or shorter, is treated as a message, not a result.
        if (line.size() <= 4 || !startsWith(line, "res=")) {
            reply.messages.push_back(serviceMessage(line));
            continue;
        }
        const std::vector<std::string> f = split(line, '\t');
        std::int64_t size = 0, found = 0, total = 0, secs = 0;
        // Field 4 (total) is parsed before field 3 (found), so short-circuit evaluation can bound
        // found by total: found 5 with total 3 rejects the line. Fields after the ninth are
        // ignored.
        if (f.size() < 9 || !number(f[2], 0, std::numeric_limits<std::int64_t>::max(), size) ||
            !number(f[4], 1, kNlssMaxParts, total) || !number(f[3], 0, total, found) ||
            !number(f[5], 0, kMaxSeconds, secs)) {
            ++reply.rejected;
            logMsg(LogTag::Main, "NL SS: result line with a malformed field skipped", LogError, true);
            continue;
        }
        NlssRow r;
        // The result id is field 0 without its "res=" prefix.
        r.resultId = f[0].substr(4);
        r.subject = nlssSubject(f[1]);
        r.size = size;
        r.partsFound = static_cast<int>(found);
        r.totalParts = static_cast<int>(total);
        r.serviceSeconds = secs;
        r.group = nlssTextToUtf8(f[6]);
        r.poster = nlssTextToUtf8(f[7]);
        r.extraKey = f[8];
        reply.rows.push_back(std::move(r));
    }
    return reply;
}

NlssIdsReply parseNlssIdsReply(std::string_view text) {
    NlssIdsReply reply;
    for (std::string_view line : splitLines(text)) {
        if (!startsWith(line, "res2=")) {
            reply.messages.push_back(serviceMessage(line));
            continue;
        }
        line.remove_prefix(5);
        const std::size_t tab = line.find('\t');
        NlssIdsResult r;
        r.resultId = std::string(line.substr(0, tab));
        // An id that itself starts with "res=" also loses that prefix, so it compares equal to the
        // ids taken from search lines.
        if (startsWith(r.resultId, "res=")) r.resultId.erase(0, 4);
        // With no tab the block is empty, which counts as whole with no records.
        const std::string_view block = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        // A 250-byte block leaves 50 bytes over, so whole is false and no ids are read.
        r.whole = block.size() % kNlssIdRecord == 0;
        if (r.whole) {
            r.ids.reserve(block.size() / kNlssIdRecord);
            for (std::size_t pos = 0; pos < block.size(); pos += kNlssIdRecord) {
                std::string_view rec = block.substr(pos, kNlssIdRecord);
                // A record ends at its first NUL byte; a record without one keeps all 100 bytes.
                rec = rec.substr(0, rec.find('\0'));
                // Empty or unusable records stay as empty strings, so each position still matches
                // its part number.
                r.ids.emplace_back(usableId(rec) ? rec : std::string_view());
            }
        }
        reply.results.push_back(std::move(r));
    }
    return reply;
}

std::vector<std::uint32_t> nlssPartSizes(std::int64_t size, int partsFound, const std::vector<std::string>& ids) {
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> sizes(ids.size(), 0);
    if (ids.empty()) return sizes;
    // A single id gets the whole size, even when that id is empty.
    if (ids.size() == 1) {
        sizes[0] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(size, 0, kMax));
        return sizes;
    }
    std::int64_t present = 0;
    for (const auto& id : ids) present += id.empty() ? 0 : 1;
    // A service that reports no parts found still gives ids: share among those.
    const std::int64_t divisor = partsFound > 0 ? partsFound : present;
    if (divisor == 0) return sizes;
    // Size 1000 with 3 found parts and ids at 4 positions, one of them empty, gives each = 333 and
    // rest = 1: the present parts get 333, 333 and, for the last one, 334.
    const std::int64_t each = size / divisor, rest = size % divisor;
    std::size_t last = ids.size();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!ids[i].empty()) {
            // Values are clamped to the 32-bit range of the part sizes.
            sizes[i] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(each, 0, kMax));
            last = i;
        }
    if (last < ids.size()) sizes[last] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(each + rest, 0, kMax));
    return sizes;
}

}  // namespace vexlo
