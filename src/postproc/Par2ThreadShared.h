#pragma once
// Small helpers shared by the source files of the PAR2 thread.
#include <filesystem>
#include <string>

#include "base/Log.h"

namespace vexlo::par2thread {

inline void logPar2(const std::string& text, std::uint8_t level = LogNormal, bool detail = false) {
    logMsg(LogTag::Par2, text, level, detail);
}

inline std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Repeated "/" folded to one, the leading one kept.
inline std::string foldSlashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    return out;
}

inline bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace vexlo::par2thread
