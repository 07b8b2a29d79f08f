#pragma once
// Finds the part counter "(p/n)" of a subject and cuts it out.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlo {

struct PartCount {
    std::int64_t part = 1;
    std::int64_t total = 1;   // N, the segment total
    std::string subject;      // the subject with the counter cut out (or unchanged)
};

// The last "(" digits "/" digits ")" of the subject. No counter, a total below 1
// or below the part number, or numbers beyond 32 bits: part 1, total 1, subject
// unchanged. Part 0 becomes 1/1 with " (0part)" in the counter's place.
PartCount ParsePartCount(std::string_view subject);

}  // namespace vexlo
