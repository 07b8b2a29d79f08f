#pragma once
// The file-kind rules that pause files or move them to the top of their collection.
#include <cstdint>
#include <string_view>

#include "config/Options.h"

namespace vexlo {

// s is the lower-case subject. A pausing rule sets status to 2. Returns the
// move-ahead flag.
bool ClassifyFile(std::string_view s, std::uint8_t& status, const TOptions& options);

}  // namespace vexlo
