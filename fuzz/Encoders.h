#pragma once
// Reference encoders for round trips through the decoders: each turns bytes
// into a part file as a poster would write it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vexlo::fuzz {

// "=ybegin" / data lines of lineLen encoded characters / "=yend" with size and crc32.
std::string yencArticle(std::string_view payload, std::size_t lineLen, std::string_view name);

// "begin 644 name", lines of up to 45 bytes, "`" line, "end".
std::string uuPart(std::string_view payload, std::string_view name);
// Same layout with the XXencode alphabet.
std::string xxPart(std::string_view payload, std::string_view name);
// A MIME header line naming the file, then lines of 76 Base64 characters.
std::string base64Part(std::string_view payload, std::string_view name);

}  // namespace vexlo::fuzz
