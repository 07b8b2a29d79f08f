#include "app/VersionCheck.h"

#include "base/Strings.h"

namespace vexlo {

std::string versionText(const VersionNumber& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

// Each part must be 1 to 9 digits, so stoi never exceeds an int. " 1.2.3\n" parses, while "1.2"
// and "1.-2.3" fail and leave out unchanged.
bool parseVersion(const std::string& body, VersionNumber& out) {
    const auto parts = split(trim(body), '.');
    if (parts.size() != 3) return false;
    int n[3];
    for (int i = 0; i < 3; ++i) {
        const std::string& p = parts[static_cast<std::size_t>(i)];
        if (p.empty() || p.size() > 9) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        n[i] = std::stoi(p);
    }
    out = {n[0], n[1], n[2]};
    return true;
}

// Compares major, then minor, then build. With 0.25.0 running, 0.24.9 and 0.25.0 are Current and
// 0.25.1 is Newer. found is set for any readable reply.
VersionVerdict judgeVersionReply(const std::string& body, const VersionNumber& running, VersionNumber* found) {
    VersionNumber v;
    if (!parseVersion(body, v)) return VersionVerdict::Unreadable;
    if (found) *found = v;
    const bool newer = v.major > running.major || (v.major == running.major && v.minor > running.minor) ||
                       (v.major == running.major && v.minor == running.minor && v.build > running.build);
    return newer ? VersionVerdict::Newer : VersionVerdict::Current;
}

}  // namespace vexlo
