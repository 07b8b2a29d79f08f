#pragma once
// Reading the version page's answer: "major.minor.build" compared with the running version.
#include <string>

namespace vexlo {

struct VersionNumber {
    int major = 0, minor = 0, build = 0;
};

enum class VersionVerdict { Newer, Current, Unreadable };

// The running program's version.
inline constexpr VersionNumber kProgramVersion{0, 25, 0};
std::string versionText(const VersionNumber& v);

// Parses three decimal numbers separated by "." (blanks and line ends around are ignored).
bool parseVersion(const std::string& body, VersionNumber& out);
VersionVerdict judgeVersionReply(const std::string& body, const VersionNumber& running, VersionNumber* found = nullptr);

}  // namespace vexlo
