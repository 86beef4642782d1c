/*
 * Holds the request bound in an optional that is emptied just before poll and filled again once it
 * returns, whatever woke it.
 */
#include "bounded_rounds.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace Vorn {
namespace Desktop {

BoundedRounds::BoundedRounds(XConnection& connection)
    : connection_(connection), bound_(std::in_place, connection) {}

void BoundedRounds::SleepUntilNextRound(int wake, int timeoutMs) {
    Display* display = connection_.Get();
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
    // Flushed while the bound still holds, since sending can block too.
    XFlush(display);
    bound_.reset();
    poll(fds, 2, timeoutMs);
    bound_.emplace(connection_);
}

}  // namespace Desktop
}  // namespace Vorn
