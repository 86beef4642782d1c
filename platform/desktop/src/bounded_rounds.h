#pragma once

#include <optional>

#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

// The rounds of a thread that serves one connection and sleeps between rounds until the server
// or its owner has something for it: each round's requests are bounded (XRequestBound), never
// the sleep between rounds. The first round begins with the object.
class BoundedRounds {
public:
    explicit BoundedRounds(XConnection& connection);

    // Ends the round: sends what is queued, then sleeps until the server sends something, `wake`
    // becomes readable or `timeoutMs` has passed (-1: no limit), and begins the next round.
    void SleepUntilNextRound(int wake, int timeoutMs);

private:
    XConnection& connection_;
    std::optional<XRequestBound> bound_;
};

}  // namespace Desktop
}  // namespace Vorn
