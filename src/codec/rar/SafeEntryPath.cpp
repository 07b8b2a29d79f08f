/*
 * Maps archive entry names to paths under a fixed root and checks that writes and link targets
 * stay under it. resolve() only filters the name's text; parentInside() and linkTargetInside()
 * resolve symbolic links already on disk and compare the result with the root's resolved form.
 */
#include "codec/rar/SafeEntryPath.h"

#include <string>
#include <vector>

namespace vexlo {

namespace {

// Splits at "/" and "\"; false for an absolute name or one with "..".
bool relativeParts(std::string_view name, std::vector<std::string>& parts) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    // Any name whose second character is ":" is refused, "a:b" included.
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    std::string part;
    auto flush = [&]() {
        if (part == "..") return false;
        // Empty and "." parts are dropped: "a//./b" yields a/b, and a name made only of separators
        // and dots yields no parts, so resolve() returns empty.
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '\0') return false;
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            part.push_back(c);
        }
    }
    return flush();
}

}  // namespace

SafeEntryPath::SafeEntryPath(const std::filesystem::path& root)
    : root_(std::filesystem::absolute(root).lexically_normal()) {
    std::error_code ec;
    // inside() compares against this resolved root; when resolving fails, the root as given stands
    // in.
    realRoot_ = std::filesystem::weakly_canonical(root_, ec);
    if (ec) realRoot_ = root_;
}

std::filesystem::path SafeEntryPath::resolve(std::string_view name) const {
    std::vector<std::string> parts;
    if (!relativeParts(name, parts) || parts.empty()) return {};
    std::filesystem::path p = root_;
    for (const auto& part : parts) p /= part;
    return p;
}

bool SafeEntryPath::inside(const std::filesystem::path& p) const {
    auto r = realRoot_.begin();
    auto q = p.begin();
    // Component-wise prefix test: "/out/a" is inside "/out", "/outer" is not.
    for (; r != realRoot_.end(); ++r, ++q) {
        if (r->empty()) continue;  // trailing separator of the root
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

bool SafeEntryPath::parentInside(const std::filesystem::path& p) const {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(p.parent_path(), ec);
    return !ec && inside(real);
}

bool SafeEntryPath::linkTargetInside(const std::filesystem::path& linkPath, std::string_view target) const {
    if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
    if (target.size() >= 2 && target[1] == ':') return false;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::weakly_canonical(linkPath.parent_path(), ec);
    if (ec || !inside(base)) return false;
    // Lexical check of the target from the link's folder: from root/a, "../x" ends at root/x and
    // passes, "../../x" leaves the root.
    std::filesystem::path resolved = (base / std::filesystem::path(std::string(target))).lexically_normal();
    if (!inside(resolved)) return false;
    // Links already on disk along the way must not lead out either.
    std::filesystem::path real = std::filesystem::weakly_canonical(resolved, ec);
    return !ec && inside(real);
}

}  // namespace vexlo
