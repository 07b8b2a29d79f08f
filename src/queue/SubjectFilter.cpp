/*
 * Splits the filter text into words at spaces and tabs and tests a row name against them. A name
 * matches when it contains every word, with ASCII letters folded when the filter is
 * case-insensitive. shows turns that match into a visibility decision according to the include or
 * exclude mode.
 */
#include "queue/SubjectFilter.h"

#include <algorithm>

namespace vexlo {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsFolded(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

}  // namespace

void SubjectFilter::setText(std::string_view text) {
    words_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        if (j > i) words_.emplace_back(text.substr(i, j - i));
        i = j;
    }
}

bool SubjectFilter::matches(std::string_view name) const {
    for (const auto& w : words_) {
        // Example: the words "foo" and "BAR" match "bar.foo" case-insensitively but not
        // case-sensitively.
        const bool found = caseInsensitive_ ? containsFolded(name, w) : name.find(w) != std::string_view::npos;
        if (!found) return false;
    }
    return true;
}

bool SubjectFilter::shows(std::string_view name) const {
    if (words_.empty()) return true;
    return matches(name) == include_;
}

}  // namespace vexlo
