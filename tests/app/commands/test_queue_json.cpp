#include <gtest/gtest.h>

#include "app/commands/QueueJson.h"
#include "queue/Queue.h"

using namespace vexlo;

TEST(QueueJson, CollectionsFilesAndCounts) {
    Queue q;
    auto c = std::make_unique<QueueEntry>();
    c->Name = "My \"Post\"\n";
    c->RemainingBytes = 300;
    QueueEntry* col = q.insertCollection(std::move(c));
    auto f = std::make_unique<QueueEntry>();
    f->Name = "file\xff.bin";
    f->Status = FileQueued;
    f->initSegments(3);
    f->SegmentStates = {SegFetched, SegWaiting, SegMissing};
    f->FileBytes = 200;
    f->DoneBytes = 100;
    q.insertFile(col, std::move(f));
    q.QueueRemainingBytes = 100;

    const std::string json = queueToJson(q);
    EXPECT_NE(json.find("\"name\":\"My \\\"Post\\\"\\u000a\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\":\"file\xEF\xBF\xBD.bin\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\":\"queued\""), std::string::npos);
    EXPECT_NE(json.find("\"segments\":3,\"segmentsMissing\":1,\"segmentsWaiting\":1,\"segmentsFetching\":0,\"segmentsFetched\":1"),
              std::string::npos) << json;
    // 100 comes from QueueRemainingBytes, not from the collection's 300.
    EXPECT_EQ(json.rfind("{\"remainingBytes\":100,", 0), 0u);
}
