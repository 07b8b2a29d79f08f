#pragma once
// Data lines of a multi-line NNTP reply: "." alone ends the reply, a leading
// ".." loses its first dot.
#include <string_view>

namespace vexlo {

inline bool isTerminatorLine(std::string_view line) { return line.size() == 1 && line[0] == '.'; }

inline std::string_view dotUnstuff(std::string_view line) {
    if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.remove_prefix(1);
    return line;
}

}  // namespace vexlo
