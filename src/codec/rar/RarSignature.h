#pragma once
// The quick test for a RAR archive: the file begins with "Rar!" (the start of
// both the RAR 4 and the RAR 5 signature).
#include <filesystem>

namespace vexlo {

bool beginsWithRarSignature(const std::filesystem::path& path);

}  // namespace vexlo
