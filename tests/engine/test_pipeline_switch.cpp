// The per-server switch of requests ahead, driven through every sequence of
// events up to five long on two servers: a reply in order turns an unknown
// server on, a broken exchange turns it off, and off stays off.
#include <gtest/gtest.h>

#include <array>

#include "engine/BodyPipeline.h"

using namespace vexlo;

namespace {

enum class Event { InOrder0, Broke0, InOrder1, Broke1, InOrderBeyond, BrokeBeyond };
constexpr std::array kEvents{Event::InOrder0, Event::Broke0, Event::InOrder1, Event::Broke1, Event::InOrderBeyond, Event::BrokeBeyond};

// What the switch must do, written out independently.
struct Model {
    enum S { Unknown, On, Off } s[2] = {Unknown, Unknown};
    void apply(Event e) {
        switch (e) {
            case Event::InOrder0: if (s[0] == Unknown) s[0] = On; break;
            case Event::InOrder1: if (s[1] == Unknown) s[1] = On; break;
            case Event::Broke0: s[0] = Off; break;
            case Event::Broke1: s[1] = Off; break;
            default: break;  // a server index the pipeline does not have changes nothing
        }
    }
};

void apply(BodyPipeline& p, Event e) {
    switch (e) {
        case Event::InOrder0: p.inOrderReply(0); break;
        case Event::Broke0: p.disable(0); break;
        case Event::InOrder1: p.inOrderReply(1); break;
        case Event::Broke1: p.disable(1); break;
        case Event::InOrderBeyond: p.inOrderReply(2); break;
        case Event::BrokeBeyond: p.disable(2); break;
    }
}

TEST(PipelineSwitch, EverySequenceOfRepliesAndBreaks) {
    int sequences = 0;
    for (int length = 0; length <= 5; ++length) {
        int total = 1;
        for (int i = 0; i < length; ++i) total *= static_cast<int>(kEvents.size());
        for (int code = 0; code < total; ++code) {
            BodyPipeline p(2);
            Model m;
            std::string trace;
            int c = code;
            for (int i = 0; i < length; ++i) {
                const Event e = kEvents[static_cast<std::size_t>(c) % kEvents.size()];
                c /= static_cast<int>(kEvents.size());
                trace += std::to_string(static_cast<int>(e)) + " ";
                apply(p, e);
                m.apply(e);
                ASSERT_EQ(p.enabled(0), m.s[0] == Model::On) << "events " << trace;
                ASSERT_EQ(p.enabled(1), m.s[1] == Model::On) << "events " << trace;
                ASSERT_FALSE(p.enabled(2)) << "events " << trace;
            }
            ++sequences;
        }
    }
    EXPECT_EQ(sequences, 1 + 6 + 36 + 216 + 1296 + 7776);
}

TEST(PipelineSwitch, ABrokenServerStaysOffAfterManyGoodReplies) {
    BodyPipeline p(1);
    EXPECT_FALSE(p.enabled(0));  // unknown until a reply names its id
    p.inOrderReply(0);
    EXPECT_TRUE(p.enabled(0));
    p.disable(0);
    for (int i = 0; i < 1000; ++i) p.inOrderReply(0);
    EXPECT_FALSE(p.enabled(0));
    // Nothing is held, so nothing is given back.
    int given = 0;
    p.releaseAll([&](const WorkerTask&) { ++given; });
    EXPECT_EQ(given, 0);
    WorkerTask t;
    EXPECT_FALSE(p.takeNext(t));
}

}  // namespace
