#pragma once
// The 32-bit subject key used by the queue, the history and the search lists.
#include <cstdint>
#include <string_view>

namespace vexlo {

// CRC-32 (reflected 0xEDB88320 table, register starting at 0, no final
// inversion) over the text without double quotes and blanks. "abc" -> 0xCA6598D0.
std::uint32_t MakeKey(std::string_view text);

// The key of a file entry: MakeKey(lower-case name + decimal segment total).
std::uint32_t fileKey(std::string_view name, std::uint32_t segmentTotal);

}  // namespace vexlo
