#pragma once
// The XPAT search text as the wildmat pattern sent to the server.
#include <string>
#include <string_view>

namespace vexlo {

// "wildmat": the text as typed. Substrings: the blank-separated words joined as
// "*w1*w2*"; without caseSensitive lower-cased, each letter a-z as "[Aa]".
std::string xpatPattern(std::string_view text, bool wildmat, bool caseSensitive);

}  // namespace vexlo
