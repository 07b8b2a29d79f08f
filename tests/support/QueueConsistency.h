#pragma once
// The queue consistency check the queue, import, operation and dispatcher tests
// call after every step: each byte total, count, percent and index equals a
// fresh recount from the segments.
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "queue/Queue.h"
#include "queue/QueueAudit.h"

namespace vexlo::test {

inline ::testing::AssertionResult queueConsistent(const Queue& queue) {
    const auto faults = auditQueue(queue);
    if (faults.empty()) return ::testing::AssertionSuccess();
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    return ::testing::AssertionFailure() << "queue bookkeeping disagrees with a recount:" << all;
}

// Fails the running test (and goes on) at the caller's line when the queue is inconsistent.
inline void expectQueueConsistent(const Queue& queue, std::source_location at = std::source_location::current()) {
    const auto result = queueConsistent(queue);
    if (!result) ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << result.message();
}

}  // namespace vexlo::test
