/*
 * Finds a release name in a subject using two std::regex patterns, each built once on first use.
 * The plain pattern is tried first, and its match is returned as is. Only when it fails is the
 * file-name pattern tried, and that match is then cut down to the release name.
 */
#include "config/ReleaseName.h"

#include <regex>

namespace vexlo {

namespace {

const std::regex& plainRelease() {
    static const std::regex re(R"((\x20|\x5b|\x5d|\x22)(\x28|\x29|\w|\x2e|\x2d)+\x2d\w+(\x20|\x5b|\x5d|\x22))");
    return re;
}

// Works like the plain pattern, except the token may carry an optional .partN or .volN+M part and
// then a three- or four-character extension before the closing delimiter.
const std::regex& fileRelease() {
    static const std::regex re(
        R"((\x20|\x5b|\x5d|\x22)(\x28|\x29|\w|\x2e|\x2d)+\x2d\w+((\.part\d+)|(\.vol\d+[\x2b\x2d]\d+))?\x2e\w{3,4}(\x20|\x5b|\x5d|\x22))");
    return re;
}

// The match without its delimiters.
std::string inner(const std::smatch& m) {
    const std::string s = m.str(0);
    return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
}

}  // namespace

std::string releaseNameOf(std::string_view subject) {
    const std::string text(subject);
    std::smatch m;
    if (std::regex_search(text, m, plainRelease())) return inner(m);
    if (!std::regex_search(text, m, fileRelease())) return {};
    // Example: " Title-GRP.part01.rar " gives Title-GRP.part01.rar. Cutting the extension leaves
    // Title-GRP.part01, and the scan below drops .part01 because its dot comes after the last
    // hyphen.
    std::string name = inner(m);
    const std::size_t ext = name.rfind('.');
    if (ext != std::string::npos) name.erase(ext);
    // A ".partN" or ".volN+M" suffix: a dot after the last "-".
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '-') break;
        if (name[i] == '.') {
            name.erase(i);
            break;
        }
    }
    return name;
}

}  // namespace vexlo
