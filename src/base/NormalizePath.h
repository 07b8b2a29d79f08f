#pragma once
// Path text clean-up shared by the settings loader and the queue operations.
#include <string>
#include <string_view>

namespace vexlo {

// Trims blanks, collapses "//" to "/" and "\\" to "\" until none is left, and
// puts one "\" back in front when the text began with "\\" (a network path).
std::string NormalizePath(std::string_view path);

}  // namespace vexlo
