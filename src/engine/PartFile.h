#pragma once
// The part file of one fetched article: TempFolder/Id/part.N, holding the
// dot-unstuffed body lines, each ended by CR LF.
#include <filesystem>
#include <string_view>

namespace vexlo {

// Writes the body to part.N.tmp in the folder (created when missing) and renames it
// to part.N, so a killed process never leaves a partial part.N. The file is not
// synced: it is a working copy whose article can be fetched again.
bool writePartFile(const std::filesystem::path& folder, int segment, std::string_view body);

}  // namespace vexlo
