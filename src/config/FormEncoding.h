#pragma once
// Form encoding of tab captions and of typed search values: a blank becomes
// "+", "*", "-", ".", "_", "@" and ASCII letters stay, every other byte
// (digits included) becomes "%" and two lower-case hex digits.
#include <string>
#include <string_view>

namespace vexlo {

std::string formEncode(std::string_view text);
// "+" -> blank, "%%" -> "%", "%" + two hex digits -> that byte; a "%" followed by anything else stays.
std::string formDecode(std::string_view text);

}  // namespace vexlo
