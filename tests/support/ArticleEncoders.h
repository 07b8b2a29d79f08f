#pragma once
// Article bodies as posters encode them, for building test parts: yEnc data lines
// and UU/XX-encoded lines.
#include <cstddef>
#include <string>
#include <string_view>

namespace vexlo::test {

// yEnc data lines of `lineLen` characters, each ending in CR LF. NUL, CR, LF and "="
// are escaped everywhere, "." blank and tab at the start of a line.
std::string yencLines(std::string_view data, std::size_t lineLen = 128);

// UUencode lines of up to 45 bytes, count character first ("`" for a zero digit).
std::string uuLines(std::string_view data);

// XXencode lines of up to 45 bytes, count character first.
std::string xxLines(std::string_view data);

}  // namespace vexlo::test
