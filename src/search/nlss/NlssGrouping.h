#pragma once
// Grouping of NL SS results into collections: the three patterns whose matches
// are cut out of the subjects before equal subjects are grouped.
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

struct NlssGroupingModes {
    bool mode1 = true;     // "1st mode"
    bool samples = true;   // "samples": the first pass also cuts "sample" marks
    bool mode2 = true;     // "2nd mode": two more passes on quoted file names
};

// The patterns of the passes the modes ask for, in order.
std::vector<std::string> nlssGroupingPatterns(const NlssGroupingModes& modes);

// For each subject, the index of its group within the list (subjects whose reduced
// texts are equal share one; numbered in the order the groups first appear).
std::vector<std::size_t> nlssGroupSubjects(const std::vector<std::string>& subjects, std::string_view pattern);

}  // namespace vexlo
