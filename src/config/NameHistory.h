#pragma once
// The names entered in the name prompt during this run: newest first, at most
// ten, not saved.
#include <string>
#include <vector>

namespace vexlo {

class NameHistory {
public:
    static constexpr std::size_t kMaxNames = 10;
    // An accepted name goes on top unless it is there already; the oldest beyond ten go.
    void add(const std::string& name);
    // A name picked from the history menu swaps places with the first entry.
    void picked(const std::string& name);
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// The one history the name prompts of the window share.
NameHistory& sessionNameHistory();

}  // namespace vexlo
