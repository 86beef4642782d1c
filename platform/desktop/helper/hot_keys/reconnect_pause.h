#pragma once

#include <algorithm>
#include <chrono>

namespace Vorn {
namespace Desktop {
namespace Helper {

// How long to wait before the next attempt to reach a display that could not be reached or went
// away: 0.5 s after the first failure, doubling to 30 s while they go on; back to the start once
// a connection has served for a while, so that a display that closes each connection at once
// costs a few attempts a minute, not a busy loop.
class ReconnectPause {
public:
    static constexpr std::chrono::milliseconds kFirst{500};
    static constexpr std::chrono::milliseconds kLongest{30000};
    // How long a connection serves before its end counts as a new outage.
    static constexpr std::chrono::seconds kServedForAWhile{30};

    std::chrono::milliseconds Next() {
        current_ = current_.count() == 0 ? kFirst : std::min(current_ * 2, kLongest);
        return current_;
    }
    void Reset() { current_ = std::chrono::milliseconds(0); }

private:
    std::chrono::milliseconds current_{0};
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
