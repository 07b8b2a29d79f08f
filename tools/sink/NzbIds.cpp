/*
 * Pulls the segment message-ids out of NZB text with a plain text scan rather than an XML parser.
 * segmentIds finds each segment start tag and takes the text up to the next '<'. It decodes the
 * five standard entities in that text, trims whitespace and drops one pair of enclosing angle
 * brackets.
 */
#include "NzbIds.h"

#include <cstring>
#include <strings.h>

namespace sink {

namespace {

// Unknown entities are copied unchanged. Decoding runs in a single pass, so "&amp;lt;" becomes
// "&lt;" and not "<".
std::string decodeEntities(const std::string& s) {
    static const struct { const char* name; char c; } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (const auto& e : kEntities) {
                const std::size_t n = std::strlen(e.name);
                if (s.compare(i, n, e.name) == 0) {
                    out += e.c;
                    i += n;
                    done = true;
                    break;
                }
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

// Returns empty for text that is all whitespace; otherwise strips space, tab, CR and LF from both
// ends.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::vector<std::string> segmentIds(const std::string& nzb) {
    std::vector<std::string> ids;
    std::size_t pos = 0;
    while (true) {
        std::size_t open = pos;
        // case-insensitive "<segment" followed by a space or '>'
        while ((open = nzb.find('<', open)) != std::string::npos) {
            // Requiring a space, tab, CR, LF or '>' after the tag name keeps tags such as
            // <segments> from matching.
            if (strncasecmp(nzb.c_str() + open, "<segment", 8) == 0 && open + 8 < nzb.size() &&
                (nzb[open + 8] == '>' || nzb[open + 8] == ' ' || nzb[open + 8] == '\t' || nzb[open + 8] == '\r' ||
                 nzb[open + 8] == '\n'))
                break;
            ++open;
        }
        if (open == std::string::npos) break;
        const std::size_t gt = nzb.find('>', open);
        if (gt == std::string::npos) break;
        // The id ends at the next '<', normally its closing tag; a segment with no later '<' ends
        // the scan.
        const std::size_t close = nzb.find('<', gt + 1);
        if (close == std::string::npos) break;
        std::string id = trim(decodeEntities(nzb.substr(gt + 1, close - gt - 1)));
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
        if (!id.empty()) ids.push_back(std::move(id));
        // The next search starts at that same '<', so it is checked again as a possible segment
        // start.
        pos = close;
    }
    return ids;
}

}  // namespace sink
