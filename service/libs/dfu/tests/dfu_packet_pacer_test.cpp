/*
 * Feeds made-up send times to the pacer and compares the pause ends it returns, so no real waiting
 * is involved.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "libs/dfu/dfu_packet_pacer.h"

using libs::dfu::DFUPacketPacer;
using Micros = std::vector<long>;

namespace {

// Both lists are in microseconds and of equal length, one entry for each packet.
struct PaceCase {
    const char* name;
    Micros sentAt;     // when each packet's send returned, from the first one
    Micros pauseEnds;  // when the pause after each must end, from the first send
};

}  // namespace

TEST(DFUPacketPacer, PausesEndOnAGridKeptAtLeastTheMinimumGapAfterEachPacket) {
    // With a 5000 interval the minimum gap is 2500. A send at 9000 is only 1000 before the grid
    // point 10000, so its pause ends at 9000 + 2500 = 11500; the next, at 11600, ends on the grid
    // at 15000.
    const std::vector<PaceCase> cases = {
        {"on time", {0, 5000, 10000}, {5000, 10000, 15000}},
        {"late wake-ups and slow sends are made up by the next pause",
         {0, 5800, 10100, 15900},
         {5000, 10000, 15000, 20000}},
        {"a packet late by more than half the interval gets the minimum gap, then the grid",
         {0, 9000, 11600},
         {5000, 11500, 15000}},
        {"a stalled send starts the grid again instead of catching up",
         {0, 30000, 35100},
         {5000, 35000, 40000}},
    };
    const auto origin = DFUPacketPacer::Clock::now();
    for (const auto& c : cases) {
        // The pacer remembers earlier packets, so each case needs a new one.
        DFUPacketPacer pacer(std::chrono::microseconds(5000));
        EXPECT_EQ(std::chrono::microseconds(2500), pacer.MinimumGap());
        Micros ends;
        for (const long sent : c.sentAt) {
            const auto end = pacer.PauseEnd(origin + std::chrono::microseconds(sent));
            ends.push_back(static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(end - origin).count()));
        }
        EXPECT_EQ(c.pauseEnds, ends) << c.name;
    }
}
