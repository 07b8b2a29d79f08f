#pragma once
// Files the search tabs write: fetched NZB and NFO texts under free
// "x"-suffixed names, and the site group lists (one group name a line).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

// dir / name + ext, with "x" appended to the name while such a file exists.
std::filesystem::path freeXName(const std::filesystem::path& dir, std::string_view name, std::string_view ext);
// Writes data to a free "x"-suffixed name (atomically); empty path on failure.
std::filesystem::path saveUnderFreeName(const std::filesystem::path& dir, std::string_view name, std::string_view ext,
                                        std::string_view data);

// The NFO file name of a subject: the part ending in ".nfo" (quoted or not,
// without the ".nfo"), else the part before a double quote followed by
// " yenc", else the whole subject; cleaned for a file name.
std::string nfoNameFromSubject(std::string_view subject);

// "bsglist1.vex", "bsglist2.vex", "aetonglist.vex".
inline constexpr const char* kBinsearchPopularGroupsFile = "bsglist1.vex";
inline constexpr const char* kBinsearchOtherGroupsFile = "bsglist2.vex";
inline constexpr const char* kAetonGroupsFile = "aetonglist.vex";

std::vector<std::string> loadGroupList(const std::filesystem::path& file);
bool saveGroupList(const std::filesystem::path& file, const std::vector<std::string>& groups);

}  // namespace vexlo
