#pragma once
// The workers' finish reports, drained by the dispatcher on the main thread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace vexlo {

struct FinishReport {
    enum Outcome : unsigned char { Done, Retry, Error, GetGroups };
    std::string messageId;
    std::string id;   // the file's Id
    int segment = 0;  // 1-based; 0 when absent
    Outcome outcome = Retry;
};

class FinishList {
public:
    void push(FinishReport r);
    // Takes the oldest report; false when none is left.
    bool take(FinishReport& out);
    std::size_t size() const;

    static const char* outcomeWord(FinishReport::Outcome o);

private:
    mutable std::mutex mutex_;
    std::deque<FinishReport> reports_;
};

}  // namespace vexlo
