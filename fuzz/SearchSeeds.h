#pragma once
// Seeds of the search targets: site pages from the test fixtures, feeds,
// NL SS replies, overview and LIST lines, the language file and part.journal.
#include <functional>
#include <string>
#include <string_view>

namespace vexlo::fuzz {

using SeedWriter = std::function<void(const std::string& target, const std::string& name, std::string_view bytes)>;
void searchSeeds(const SeedWriter& seed);

}  // namespace vexlo::fuzz
