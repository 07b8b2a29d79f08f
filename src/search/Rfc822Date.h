#pragma once
// Dates of overview lines (RFC 822 form, "Tue, 25 Sep 2007 10:00:00 -0400")
// with their zones: numeric offsets, GMT/UT/Z, the military letters A, M, N,
// Y and the North-American zone names.
#include <string_view>

#include "base/DateTime.h"

namespace vexlo {

// The date as UTC; false when it cannot be read.
bool parseRfc822Date(std::string_view text, TDateTime& utc);
// The date in local time; now when it cannot be read.
TDateTime overviewDateToLocal(std::string_view text, TDateTime now);

}  // namespace vexlo
