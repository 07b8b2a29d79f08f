/*
 * Scans an NZB document with an XmlScanner into detached file entries. Nothing before the first
 * "nzb" start tag counts. After it, each "file" start tag opens a new entry whose segment slots
 * come from the subject's part counter, and the contents of "group", "segment" and password "meta"
 * fill the current entry or the result. State carried between parts ties a start tag to the
 * content that follows it: the current file, the last segment's number and bytes text, and the
 * remaining segment budget. A hard error stops the scan with the result so far and error set.
 */
#include "queue/NzbReader.h"

#include <limits>

#include "base/BinaryFile.h"
#include "base/DateTime.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "base/XmlEncoding.h"
#include "base/XmlScanner.h"
#include "queue/MakeKey.h"
#include "queue/ParsePartCount.h"

namespace vexlo {

namespace {

std::string_view trimSpace(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

// Optional sign and decimal digits, within [lo, hi].
bool parseInteger(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    s = trimSpace(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // At most 19 digits, so v cannot overflow 64 unsigned bits; the signed range is checked next.
    if (s.empty() || s.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    const std::int64_t r = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    if (r < lo || r > hi) return false;
    out = r;
    return true;
}

std::string notInteger(std::string_view s) {
    constexpr std::size_t kShown = 64;
    std::string shown(s.substr(0, kShown));
    if (s.size() > kShown) shown += "...";
    return "'" + shown + "' is not a valid integer value";
}

// A group name usable on the wire: no blanks or control bytes. Message-ids keep their
// blanks (servers serve such ids); only CR, LF and NUL could end a command early.
bool wireSafe(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Space, tab, every other control byte and DEL make the name unusable; an empty name is
        // refused as well.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return !s.empty();
}

constexpr std::int64_t kMaxUnixSeconds = 253402300799;  // 9999-12-31 23:59:59

}  // namespace

ParsedNzb NzbReader::parse(std::string_view doc, const std::function<bool()>& stopRequested) {
    ParsedNzb out;
    XmlScanner sc(doc);
    QueueEntry* file = nullptr;
    std::int64_t* byteSum = nullptr;
    std::int64_t number = 0;
    std::string bytesText;
    // One budget covers all files of the document: a document of 10,485,760 bytes may announce
    // that many segments, while any smaller one still gets 4,000,000.
    std::int64_t budget = std::max<std::int64_t>(kMinSegmentBudget, static_cast<std::int64_t>(doc.size()));

    std::uint32_t parts = 0;
    bool passwordMeta = false;  // inside <meta type="password">
    for (XmlScanner::Part p = sc.next(); p != XmlScanner::Part::End; p = sc.next()) {
        // Only every 4096th part asks stopRequested; a stopped result keeps what was parsed so
        // far.
        if (stopRequested && (++parts & 4095) == 0 && stopRequested()) {
            out.stopped = true;
            return out;
        }
        if (!out.isNzb) {
            if (p == XmlScanner::Part::StartTag && sc.name() == "nzb") out.isNzb = true;
            continue;
        }
        // Any tag ends the password state, so only content directly after a password meta start
        // tag is taken.
        if (p == XmlScanner::Part::StartTag || p == XmlScanner::Part::EndTag) passwordMeta = false;
        if (p == XmlScanner::Part::StartTag) {
            const std::string_view name = sc.name();
            if (name == "meta") {
                // Only a meta before the first file can carry the password.
                passwordMeta = !file && equalsNoCase(trimSpace(sc.attribute("type")), "password");
            } else if (name == "file") {
                PartCount pc = ParsePartCount(sc.attribute("subject"));
                // Checked before the entry exists, so an oversized counter returns before
                // initSegments runs; a total of 2,000,000 fails the per-file limit.
                if (pc.total > kMaxSegmentsPerFile || pc.total > budget) {
                    out.error = "Too many segments (" + std::to_string(pc.total) + ") announced by a file";
                    return out;
                }
                budget -= pc.total;
                auto e = std::make_unique<QueueEntry>();
                e->Level = 1;
                e->Name = std::move(pc.subject);
                const auto n = static_cast<std::uint32_t>(pc.total);
                e->Key = fileKey(e->Name, n);
                const std::string_view date = sc.attribute("date");
                std::int64_t secs = 0;
                // A missing or bad date is logged, PostDate keeps its default, and the scan goes
                // on.
                if (parseInteger(date, -kMaxUnixSeconds, kMaxUnixSeconds, secs))
                    e->PostDate = unixToLocalDateTime(secs);
                else
                    logMsg(LogTag::Nzb, "Exception " + notInteger(date), LogError);
                e->Poster = std::string(sc.attribute("poster"));
                e->Status = FileQueued;
                e->initSegments(n);
                // The previous file gets no more ids once a new file starts, so its id store is
                // shrunk here, and the last file's after the loop.
                if (file) file->MessageIds.shrink();
                out.files.push_back(ParsedNzbFile{std::move(e), 0});
                file = out.files.back().entry.get();
                byteSum = &out.files.back().byteSum;
            } else if (name == "segment" && sc.attributeCount() >= 2) {
                bytesText.assign(sc.attribute("bytes"));
                const std::string_view num = sc.attribute("number");
                // A segment number that is not an integer ends the whole scan; the bytes text is
                // only checked when the segment's content arrives.
                if (!parseInteger(num, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), number)) {
                    out.error = notInteger(num);
                    return out;
                }
            }
            continue;
        }
        if (p != XmlScanner::Part::Content) continue;
        const std::string_view where = sc.name();
        if (passwordMeta && where == "meta") {
            if (out.password.empty()) out.password.assign(trimSpace(sc.content()));
            continue;
        }
        if (!file) continue;
        if (where == "group") {
            const std::string_view g = trimSpace(sc.content());
            if (wireSafe(g)) file->Group.assign(g);
        } else if (where == "segment") {
            // Numbers outside 1..segmentCount are dropped, for example segment 7 of a "(1/5)"
            // file.
            if (number < 1 || number > file->segmentCount()) continue;
            const auto g = static_cast<std::uint32_t>(number - 1);
            // A slot already filled is skipped, so a repeated number keeps its first id.
            if (file->SegmentStates[g] != SegMissing) continue;
            const std::string_view id = trimSpace(sc.content());
            if (id.empty()) continue;
            // An id with CR, LF or NUL is counted in invalidIds and the segment stays missing.
            if (id.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
                ++out.invalidIds;
                continue;
            }
            std::int64_t bytes = 0;
            // Bytes must fit 0..INT32_MAX because they are stored as 32-bit sizes; anything else
            // aborts the scan.
            if (!parseInteger(bytesText, 0, std::numeric_limits<std::int32_t>::max(), bytes)) {
                out.error = notInteger(bytesText);
                return out;
            }
            ++file->SegmentsPresent;
            *byteSum += bytes;
            file->MessageIds.set(g, id);
            file->SegmentStates[g] = SegWaiting;
            // Zero bytes leave SegmentSizes as initSegments set it and add nothing to byteSum.
            if (bytes != 0) file->SegmentSizes[g] = static_cast<std::uint32_t>(bytes);
        }
    }
    if (file) file->MessageIds.shrink();
    return out;
}

bool NzbReader::load(const std::filesystem::path& path, std::string& doc, std::string& error) {
    if (!loadFile(path, doc)) {
        error = "cannot be read";
        return false;
    }
    std::string why;
    // A failed conversion is only logged; the bytes are then parsed as UTF-8 and load still
    // succeeds.
    if (!xmlToUtf8(doc, &why)) logMsg(LogTag::Nzb, path.string() + ": " + why + ", read as UTF-8", LogError);
    return true;
}

}  // namespace vexlo
