#pragma once
// Finding a release name ("Some.Title.2007-GROUP") in a post's subject, for the
// name prompt's second choice.
#include <string>
#include <string_view>

namespace vexlo {

// The release name in the subject, or empty: a blank, bracket or quote
// delimited token ending in "-" and a word; else such a token naming a file,
// without its extension and without a ".partN" or ".volN+M" suffix.
std::string releaseNameOf(std::string_view subject);

}  // namespace vexlo
