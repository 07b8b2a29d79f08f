#pragma once
// The PAR2 info cache file ("par2info.vex"): "Ver" + 3, then one record per set.
#include <filesystem>
#include <memory>
#include <vector>

#include "codec/par2/Par2.h"

namespace vexlo {

inline constexpr std::uint8_t kPar2CacheVersion = 3;

// Writes the sets in order (mode 0600: records hold archive passwords). False, and no
// file left behind, on a write error.
bool WritePar2Cache(const std::filesystem::path& path, const std::vector<const TPar2*>& sets);

// Reads every set of the file; a file without "Ver" is version 0. A damaged record ends
// the reading: the sets before it are kept and the file is renamed aside.
std::vector<std::unique_ptr<TPar2>> ReadPar2Cache(const std::filesystem::path& path);

}  // namespace vexlo
