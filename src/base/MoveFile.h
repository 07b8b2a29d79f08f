#pragma once
// Moving a file: a rename, or across file systems a copy to a temporary name
// beside the target, a rename onto the target and the removal of the source,
// so a partial copy never stands under the target's name.
#include <filesystem>
#include <system_error>

namespace vexlo {

// Moves `from` to `to` (an existing `to` is replaced). False when it could not,
// with `from` left in place.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to);
// The same, with the reason when it could not.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& why);

}  // namespace vexlo
