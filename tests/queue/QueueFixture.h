#pragma once
// Builds small queues for the command tests the way the import builds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queue/Queue.h"
#include "support/QueueConsistency.h"

namespace vexlo::test {

class QueueFixture : public ::testing::Test {
protected:
    // A collection named name with one file per entry of sizes (each a list of segment sizes).
    QueueEntry* collection(const std::string& name, const std::vector<std::vector<std::uint32_t>>& files,
                           std::uint8_t status = CollectionActive);
    QueueEntry* file(QueueEntry* c, const std::string& name, const std::vector<std::uint32_t>& sizes);
    // The names of the collections in order, or of one collection's files.
    std::vector<std::string> names() const;
    static std::vector<std::string> names(const QueueEntry* c);
    QueueEntry* byName(const std::string& name) const;

    Queue q;
};

}  // namespace vexlo::test
