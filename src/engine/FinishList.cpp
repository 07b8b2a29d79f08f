/*
 * Keeps the workers' finish reports in a mutex-guarded FIFO queue: push appends at the back and
 * take removes from the front, so the dispatcher drains reports in arrival order; outcomeWord
 * names an outcome.
 */
#include "engine/FinishList.h"

namespace vexlo {

void FinishList::push(FinishReport r) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(r));
}

bool FinishList::take(FinishReport& out) {
    std::lock_guard lock(mutex_);
    if (reports_.empty()) return false;
    out = std::move(reports_.front());
    reports_.pop_front();
    return true;
}

std::size_t FinishList::size() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
}

const char* FinishList::outcomeWord(FinishReport::Outcome o) {
    switch (o) {
        case FinishReport::Done: return "Done";
        case FinishReport::Retry: return "Retry";
        case FinishReport::Error: return "Error";
        // GetGroups, and any value outside the enum, both yield "GetGroups".
        default: return "GetGroups";
    }
}

}  // namespace vexlo
