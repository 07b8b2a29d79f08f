#pragma once
// Appending a Unicode code point to a UTF-8 string.
#include <cstdint>
#include <string>

namespace vexlo {

// Code points above U+10FFFF are the caller's to refuse.
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace vexlo
