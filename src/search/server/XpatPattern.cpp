/*
 * Builds the wildmat pattern for XPAT. Wildmat text passes through unchanged; otherwise the words
 * are joined with stars, and without case sensitivity each letter becomes a bracket pair.
 */
#include "search/server/XpatPattern.h"

#include "base/Strings.h"

namespace vexlo {

std::string xpatPattern(std::string_view text, bool wildmat, bool caseSensitive) {
    if (wildmat) return std::string(text);
    std::string joined = "*";
    for (const std::string& piece : split(text, ' ')) {
        if (piece.empty()) continue;
        joined += piece + "*";
    }
    if (caseSensitive) return joined;
    // Example: "foo 2" gives "*foo*2*", then "*[Ff][Oo][Oo]*2*"; digits and other characters stay
    // as they are. Blank text yields "*".
    std::string out;
    for (char c : toLower(joined)) {
        if (c >= 'a' && c <= 'z') {
            out += '[';
            out += asciiUpper(c);
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vexlo
