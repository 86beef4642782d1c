/*
 * Forwards tasks to one named thread, which starts in the constructor.
 */
#include "receiver/listener_worker.h"

namespace app {
namespace receiver {

ListenerWorker::ListenerWorker() {
    thread_.Start("ListenerSwitch");
}

ListenerWorker::~ListenerWorker() {
    Stop();
}

void ListenerWorker::Post(const std::function<void()>& task) {
    thread_.Post(task);
}

void ListenerWorker::Flush() {
    // Must not be called from a task: the marker would queue behind its own waiting caller.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    thread_.Post([done] { done->set_value(); });
    finished.wait();
}

void ListenerWorker::Stop() {
    thread_.Stop();
}

}  // namespace receiver
}  // namespace app
