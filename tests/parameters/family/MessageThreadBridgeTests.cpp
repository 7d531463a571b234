// How often the bridge between the audio thread and the message thread looks for changes.
#include "parameters/MessageThreadBridge.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zandrel;
using namespace vellix::test;

TEST (MessageThreadBridge, RestsWhileNothingCrossesAndTheFirstChangeBringsTheShortTickBack)
{
    MessageThreadBridge bridge;
    std::atomic<int> delivered { 0 };
    MessageThreadBridge::Call call ([&]
                                    { ++delivered; });
    bridge.connect (call);
    bridge.start();

    // Nothing crosses: it looks less often.
    ASSERT_TRUE (pumpUntil ([&]
                            { return bridge.isResting(); }));

    // A change written on another thread meanwhile still arrives, and the ticks after it are
    // short again for what follows.
    std::thread writer ([&]
                        { call.requestDelivery(); });
    writer.join();
    ASSERT_TRUE (pumpUntil ([&]
                            { return delivered.load() == 1; }));
    EXPECT_FALSE (bridge.isResting());

    // Changes at every turn keep it short; once they stop it rests again.
    for (int expected = 2; expected <= 5; ++expected)
    {
        call.requestDelivery();
        ASSERT_TRUE (pumpUntil ([&]
                                { return delivered.load() == expected; }));
        EXPECT_FALSE (bridge.isResting()) << expected;
    }

    ASSERT_TRUE (pumpUntil ([&]
                            { return bridge.isResting(); }));
    EXPECT_EQ (delivered.load(), 5);

    bridge.stop();
    EXPECT_FALSE (bridge.isResting());
}
