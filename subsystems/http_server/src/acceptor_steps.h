#pragma once

#include <functional>

namespace Vorn {
namespace Http {

// The steps of a server's acceptor: taking a connection (or an accept's error), the stop handing
// over the acceptor's close, and that close.
enum class AcceptorStep { Taking, CloseHandedOver, Closing };

// Tells the watcher, if there is one, of a step, on the thread that takes it.
void TellAcceptorStep(AcceptorStep step);

// For tests: every server tells `watcher` of its acceptor's steps from now on, an empty one ends
// it. A test holds a step there to see what the server's other threads do meanwhile.
void WatchAcceptorStepsForTesting(std::function<void(AcceptorStep)> watcher);

}  // namespace Http
}  // namespace Vorn
