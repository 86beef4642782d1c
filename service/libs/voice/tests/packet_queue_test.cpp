/*
 * Checks which packets a PacketQueue takes, in what order it gives them back and what it drops.
 * The queue reads its time from the fixture's now, so the tests move that forward instead of
 * waiting. Arrival times mostly serve as labels by which popped packets are told apart.
 */
#include <gtest/gtest.h>

#include "speech/packet_queue.h"
#include "test_packet.h"

namespace libs::voice::speech {
namespace {

constexpr std::int64_t kSecond = 1000000000;

class PacketQueueTest : public ::testing::Test {
protected:
    // Declared before the queue so that it has its value when the queue is built; the clock reads
    // it afresh at each call.
    std::int64_t now = 0;
    PacketQueue queue{[this] { return now; }};
};

TEST_F(PacketQueueTest, DropsAudioWithinOneSecondOfTheLastEndMarker) {
    struct Case {
        std::int64_t afterEndNs;
        bool queued;
    };
    // The quiet second is half open: one nanosecond short of it the audio is dropped, at exactly
    // one second it is taken.
    const Case cases[] = {{0, false},
                          {kSecond / 2, false},
                          {kSecond - 1, false},
                          {kSecond, true},
                          {3 * kSecond, true}};
    for (const Case& c : cases) {
        now += 10 * kSecond;
        ASSERT_TRUE(queue.Push(testing::EndPacket(now)));
        now += c.afterEndNs;
        EXPECT_EQ(queue.Push(testing::AudioPacket(now)), c.queued) << c.afterEndNs;
        // Empties the queue so that the next case starts with nothing waiting.
        while (queue.TryPop()) {
        }
    }
}

TEST_F(PacketQueueTest, CountsWhatWaitsAndHandsItOutInOrder) {
    now = kSecond / 2;
    EXPECT_FALSE(queue.Push(testing::AudioPacket(now)));  // within a second of creation
    now = 2 * kSecond;
    for (std::int64_t i = 0; i < 20; ++i) {
        // Arrival times 0 to 19 lie far before now and are still taken: the quiet second is
        // measured on the clock, not on the packet.
        ASSERT_TRUE(queue.Push(testing::AudioPacket(i)));
    }
    ASSERT_TRUE(queue.Push(testing::EndPacket(20)));
    EXPECT_EQ(queue.Count(), 21u);
    for (std::int64_t i = 0; i < 20; ++i) {
        const auto packet = queue.TryPop();
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->ArrivalTime(), i);
    }
    EXPECT_TRUE(queue.TryPop()->IsEnd());
    EXPECT_EQ(queue.TryPop(), nullptr);
}

TEST_F(PacketQueueTest, DropsTheRestOfAGivenUpUtteranceButNotTheNextOne) {
    now = 2 * kSecond;
    ASSERT_TRUE(queue.Push(testing::AudioPacket(1)));
    ASSERT_TRUE(queue.Push(testing::EndPacket(2)));
    // Without this step packet 3 would fall into the quiet second after end marker 2.
    now += kSecond;
    ASSERT_TRUE(queue.Push(testing::AudioPacket(3)));
    ASSERT_TRUE(queue.Push(testing::AudioPacket(4)));
    ASSERT_TRUE(queue.Push(testing::EndPacket(5)));
    // The first drop removes 1 and its end marker 2, leaving 3, 4 and 5. Once 3 is popped, the
    // second drop removes 4 and 5.
    queue.DropUtterance();
    EXPECT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.TryPop()->ArrivalTime(), 3);
    queue.DropUtterance();
    EXPECT_EQ(queue.Count(), 0u);
    // With no end marker waiting, everything that waits is the given-up utterance's.
    now += kSecond;
    ASSERT_TRUE(queue.Push(testing::AudioPacket(6)));
    ASSERT_TRUE(queue.Push(testing::AudioPacket(7)));
    queue.DropUtterance();
    EXPECT_EQ(queue.TryPop(), nullptr);
}

TEST_F(PacketQueueTest, BoundsWaitingAudioButAlwaysTakesTheEndMarker) {
    now = 2 * kSecond;
    for (std::uint32_t i = 0; i < PacketQueue::kMaxAudioPackets; ++i) {
        ASSERT_TRUE(queue.Push(testing::AudioPacket(0)));
    }
    EXPECT_FALSE(queue.Push(testing::AudioPacket(0)));
    // The end marker goes in above the bound, hence the count of one more than the maximum; a full
    // queue does not lose the end of an utterance.
    EXPECT_TRUE(queue.Push(testing::EndPacket(0)));
    EXPECT_EQ(queue.Count(), PacketQueue::kMaxAudioPackets + 1);
}

}  // namespace
}  // namespace libs::voice::speech
