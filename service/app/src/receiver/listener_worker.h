#pragma once

#include <functional>
#include <future>

#include "vorn/thread/advanced_thread.h"

namespace app {
namespace receiver {

// Runs listener starts and stops that a transport's own reading thread asks for on a thread of
// its own ("ListenerSwitch"), so that no listener is ever stopped (joined) from its own thread.
// Tasks run in posting order. No lock is held while a task runs, so a task may wait for a reader
// that is itself posting.
class ListenerWorker {
public:
    ListenerWorker();
    ~ListenerWorker();

    void Post(const std::function<void()>& task);
    // Waits until every task posted before the call has run.
    void Flush();
    // Runs what is queued and ends the thread; later posts are dropped. Not called from a task.
    void Stop();

private:
    Vorn::AdvancedThread thread_;
};

}  // namespace receiver
}  // namespace app
