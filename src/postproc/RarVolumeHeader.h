#pragma once
// What the headers of a RAR file (RAR 4 or 5) tell about its place in a volume set,
// so volumes under random names can be put in order.
#include <optional>
#include <string>

namespace vexlo {

struct RarVolumeInfo {
    bool volume = false;  // part of a multi-volume archive
    int number = -1;      // 0 for the first volume; -1 when the headers do not say
    bool newNumbering = true;  // volumes named x.partN.rar; else x.rar, x.r00, x.r01, ...
};

// None when the file does not begin with a RAR signature or its headers cannot be read.
std::optional<RarVolumeInfo> readRarVolumeInfo(const std::string& path);

}  // namespace vexlo
