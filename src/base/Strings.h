#pragma once
// Helpers for 8-bit byte strings (the program's texts are std::string, UTF-8 on Linux).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
std::string_view trim(std::string_view s);
std::string trimCopy(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool endsWithNoCase(std::string_view s, std::string_view suffix);
bool equalsNoCase(std::string_view a, std::string_view b);
// Case-insensitive (ASCII) ordering: <0, 0, >0.
int compareNoCase(std::string_view a, std::string_view b);
// Position of needle in s ignoring ASCII case, or npos.
std::size_t findNoCase(std::string_view s, std::string_view needle, std::size_t from = 0);

std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// Strict decimal parsers: the whole text must be a number in range.
bool parseInt64(std::string_view s, std::int64_t& out);
bool parseInt(std::string_view s, int& out);
// Lenient: leading blanks, optional sign, digits; the default on anything else.
std::int64_t toInt64Def(std::string_view s, std::int64_t def);
int toIntDef(std::string_view s, int def);

std::string toHex(const unsigned char* data, std::size_t n, bool upper = false);
std::string hex8(std::uint32_t v);  // 8 upper-case hex digits

}  // namespace vexlo
