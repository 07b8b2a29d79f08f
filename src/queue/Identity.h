#pragma once
// Node identity: 32 lower-case hex digits of MD5(sibling index, Unix seconds of
// local time, text). Names a file's temp subfolder and keys the decoder.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlo {

// MD5 of decimal index + decimal seconds + text, as 32 lower-case hex digits.
std::string makeIdentity(std::size_t siblingIndex, std::int64_t localUnixSeconds, std::string_view text);
// The same with the current local time rounded to the second.
std::string makeIdentity(std::size_t siblingIndex, std::string_view text);
// Seconds since 1970 of the current local time, rounded.
std::int64_t localUnixSecondsNow();

}  // namespace vexlo
