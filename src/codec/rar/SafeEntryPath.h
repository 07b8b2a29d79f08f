#pragma once
// Output paths for archive entries that never leave the target folder:
// absolute names and ".." are refused, and no existing or extracted
// symbolic link may lead a write or a link target outside.
#include <filesystem>
#include <string_view>

namespace vexlo {

class SafeEntryPath {
public:
    explicit SafeEntryPath(const std::filesystem::path& root);

    // root / name for a relative name without ".." ("/" and "\" both
    // separate); empty for an unsafe or empty name.
    std::filesystem::path resolve(std::string_view name) const;
    // True when the folder that will hold p resolves inside the root.
    bool parentInside(const std::filesystem::path& p) const;
    // True when a symbolic link at linkPath pointing to target stays inside the root.
    bool linkTargetInside(const std::filesystem::path& linkPath, std::string_view target) const;

    const std::filesystem::path& root() const { return root_; }

private:
    bool inside(const std::filesystem::path& p) const;
    std::filesystem::path root_;      // as given, absolute
    std::filesystem::path realRoot_;  // symbolic links resolved
};

}  // namespace vexlo
