/*
 * Places pause ends on the grid held in slot_.
 */
#include "libs/dfu/dfu_packet_pacer.h"

#include <algorithm>

namespace libs {
namespace dfu {

// At 5 ms, sends returning at 0 and 6 ms pause until 5 and 10.
DFUPacketPacer::Clock::time_point DFUPacketPacer::PauseEnd(Clock::time_point sentAt) {
    if (!slot_ || sentAt - *slot_ > interval_) {
        slot_ = sentAt;
    }
    *slot_ += interval_;
    return std::max(*slot_, sentAt + minimumGap_);
}

}  // namespace dfu
}  // namespace libs
