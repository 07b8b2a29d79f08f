#pragma once
// Free space of the file system that holds a folder, for the user (what an
// unprivileged process may still write).
#include <cstdint>
#include <filesystem>

namespace vexlo {

// Bytes available to this user on the folder's file system; -1 when the folder
// cannot be examined.
std::int64_t freeBytes(const std::filesystem::path& folder);

}  // namespace vexlo
