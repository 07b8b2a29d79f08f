#pragma once
// The download queue's subject filter: the words of the filter text and
// whether matching rows are shown (include) or hidden (exclude).
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

class SubjectFilter {
public:
    // Keeps the blank-separated words of the trimmed text (empty words dropped).
    void setText(std::string_view text);
    void setInclude(bool include) { include_ = include; }
    void setCaseInsensitive(bool on) { caseInsensitive_ = on; }
    bool include() const { return include_; }
    const std::vector<std::string>& words() const { return words_; }

    // Every word occurs in the name (ASCII case folded when case-insensitive).
    bool matches(std::string_view name) const;
    // Whether a file row with this name is shown: always without words, else
    // when it matches in include mode and when it does not in exclude mode.
    bool shows(std::string_view name) const;

private:
    std::vector<std::string> words_;
    bool include_ = true;
    bool caseInsensitive_ = true;
};

}  // namespace vexlo
