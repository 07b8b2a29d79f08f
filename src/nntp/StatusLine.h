#pragma once
// Field parsers for NNTP status lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexlo {

// Skips blanks (space, tab, CR, LF), takes an optional sign and the decimal
// digits up to the first non-digit; pos moves past them. 0 when no digits.
std::int64_t parseStatusNumber(std::string_view s, std::size_t& pos);
// Skips blanks, then a word up to the next space, tab or end of line.
std::string_view parseStatusWord(std::string_view s, std::size_t& pos);
// Text after the first "<" up to the next ">" (or the end); empty without "<".
std::string_view parseMessageId(std::string_view s);

}  // namespace vexlo
