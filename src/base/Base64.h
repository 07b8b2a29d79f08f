#pragma once
// Base64 with the standard alphabet ("+", "/") and "=" padding, no line breaks.
#include <string>
#include <string_view>

namespace vexlo {

std::string base64Encode(std::string_view bytes);
// Strict: the length must be a multiple of four, only alphabet characters,
// padding only at the end. False (out cleared) on anything else.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace vexlo
