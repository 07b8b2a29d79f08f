/*
 * Cleans path text by trimming and collapsing runs of the same separator, keeping a leading
 * network double backslash.
 */
#include "base/NormalizePath.h"

#include "base/Strings.h"

namespace vexlo {

std::string NormalizePath(std::string_view path) {
    std::string p = trimCopy(path);
    const bool network = startsWith(p, "\\\\");
    std::string out;
    out.reserve(p.size() + 1);
    for (char c : p) {
        // Only a repeat of the same character is dropped, so a mixed "/\" pair stays as it is.
        if ((c == '/' || c == '\\') && !out.empty() && out.back() == c) continue;
        out += c;
    }
    if (network) out.insert(out.begin(), '\\');
    return out;
}

}  // namespace vexlo
