#pragma once
// Names the encoding of a part file from its first deciding line.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vexlo {

namespace Encoding {
inline constexpr const char* Yenc = "Yenc";
inline constexpr const char* Uuencode = "Uuencode";
inline constexpr const char* Xxencode = "Xxencode";
inline constexpr const char* Base64 = "Base64";
inline constexpr const char* Unknown = "Unknown";
}  // namespace Encoding

// Sets encoding to "Unknown", fileName to empty and fileSize to 0, then reads.
// False when the file cannot be read or a yEnc "size=" is not a valid size;
// true otherwise, also when the encoding stays "Unknown".
bool DetectEncoding(const std::filesystem::path& partFile, std::string& encoding, std::string& fileName,
                    std::int64_t& fileSize);

}  // namespace vexlo
