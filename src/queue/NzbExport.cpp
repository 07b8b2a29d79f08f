/*
 * Writes an NZB document as text with CRLF line ends. The constructor emits the XML prolog and the
 * opening tag, and each addFile call appends one file element. finish closes the document once,
 * and save then writes it atomically.
 */
#include "queue/NzbExport.h"

#include "base/BinaryFile.h"

namespace vexlo {

namespace {
constexpr std::string_view kEol = "\r\n";

// Appends the pieces and a line end.
template <class... Pieces>
void appendLine(std::string& out, const Pieces&... pieces) {
    ((out += pieces), ...);
    out += kEol;
}

void appendAttr(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}
}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Replaces the five XML special characters and copies every other byte, including multibyte
    // UTF-8, so "a<b" gives "a&lt;b".
    for (char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string_view stripIdBrackets(std::string_view id) {
    // The brackets are removed only when they sit at both ends: "<x@y>" gives "x@y", while "<x@y"
    // stays unchanged.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') return id.substr(1, id.size() - 2);
    return id;
}

NzbExport::NzbExport(std::string_view versionText) {
    appendLine(doc_, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    appendLine(doc_, "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.0//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.0.dtd\">");
    appendLine(doc_, "<!-- created with Vexlo ", versionText, " -->");
    appendLine(doc_, "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">");
    appendLine(doc_);
}

void NzbExport::addFile(const NzbExportFile& f) {
    std::string& d = doc_;
    d += "\t<file ";
    appendAttr(d, "poster", XmlEscape(f.poster));
    d += ' ';
    // The stored local post date is written as Unix seconds.
    appendAttr(d, "date", std::to_string(localDateTimeToUnix(f.postDate)));
    d += ' ';
    // The subject gets a part suffix from the segment total, so 40 segments give "name (1/40)".
    appendAttr(d, "subject", XmlEscape(f.name) + " (1/" + std::to_string(f.segmentTotal) + ")");
    appendLine(d, ">");
    appendLine(d, "\t\t<groups>");
    appendLine(d, "\t\t\t<group>", XmlEscape(f.group), "</group>");
    appendLine(d, "\t\t</groups>");
    appendLine(d, "\t\t<segments>");
    for (const NzbExportSegment& s : f.segments) {
        // Segments without a message-id are left out, so the written segment numbers can show
        // gaps.
        if (s.messageId.empty()) continue;
        d += "\t\t\t<segment ";
        appendAttr(d, "bytes", std::to_string(s.bytes));
        d += ' ';
        appendAttr(d, "number", std::to_string(s.number));
        appendLine(d, ">", XmlEscape(stripIdBrackets(s.messageId)), "</segment>");
    }
    appendLine(d, "\t\t</segments>");
    appendLine(d, "\t</file>");
    appendLine(d);
}

const std::string& NzbExport::finish() {
    // The flag makes finish idempotent, so calling save after finish does not append a second
    // closing tag.
    if (!finished_) {
        appendLine(doc_, "</nzb>");
        finished_ = true;
    }
    return doc_;
}

bool NzbExport::save(const std::filesystem::path& path) { return saveFileAtomic(path, finish()); }

}  // namespace vexlo
