#pragma once
// The queue's small text routines: file-name cleaning, size and age texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/DateTime.h"

namespace vexlo {

// Trims blanks, deletes control characters (0..31, 255) and " * / : < > ? \ |,
// then trailing dots.
std::string CleanFileName(std::string_view text);

// bytes / 1024 with thousands separators and 0..2 decimals, then " KB".
std::string FormatSize(std::int64_t bytes, int decimals);
// The same in MB, GB and TB.
std::string FormatSizeMB(std::int64_t bytes, int decimals);
std::string FormatSizeGB(std::int64_t bytes, int decimals);
std::string FormatSizeTB(std::int64_t bytes, int decimals);

// "45m", "3.5h" or "12.2d" between date and now.
std::string FormatAge(TDateTime date, TDateTime now);
std::string FormatAge(TDateTime date);

}  // namespace vexlo
