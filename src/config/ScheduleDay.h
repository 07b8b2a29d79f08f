#pragma once
// One schedule day as stored in [Schedule]: 24 two-digit levels, hours 00..23.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlo {

using ScheduleDay = std::array<std::uint8_t, 24>;

// 48 digits, each level with a leading zero below 10.
std::string formatScheduleDay(const ScheduleDay& day);

// Reads the hours as far as the text is valid: a pair that is not two digits,
// or a level above 10, ends the reading and every remaining hour is 10 (no
// limit). Returns false when the text was not a complete valid day.
bool parseScheduleDay(std::string_view text, ScheduleDay& day);

}  // namespace vexlo
