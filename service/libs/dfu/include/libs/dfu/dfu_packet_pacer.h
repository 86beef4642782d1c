#pragma once

#include <chrono>
#include <optional>

namespace libs {
namespace dfu {

// When the pause after each packet of an object ends. The pauses end on a grid one interval apart,
// counted from the object's first packet, so that a pause that ended late is made up by the next
// one and late wake-ups do not add up over a transfer. The pen does not acknowledge packets, so
// two bounds keep it from a burst: a pause never ends sooner than the minimum gap (half the
// interval) after its packet went, and a grid that has fallen a whole interval behind (a stalled
// send) starts again from the packet instead of catching up.
class DFUPacketPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit DFUPacketPacer(std::chrono::microseconds interval)
        : interval_(interval), minimumGap_(interval / 2) {}

    std::chrono::microseconds MinimumGap() const { return minimumGap_; }

    // The end of the pause after a packet whose send returned at sentAt.
    Clock::time_point PauseEnd(Clock::time_point sentAt);

private:
    std::chrono::microseconds interval_;
    std::chrono::microseconds minimumGap_;
    // Where on the grid the pause before the current packet ended; empty before the first packet.
    std::optional<Clock::time_point> slot_;
};

}  // namespace dfu
}  // namespace libs
