#include "acceptor_steps.h"

#include <memory>
#include <mutex>
#include <utility>

namespace Vorn {
namespace Http {

namespace {

std::mutex watcherMutex;
std::shared_ptr<const std::function<void(AcceptorStep)>> watcher;

}  // namespace

void TellAcceptorStep(AcceptorStep step) {
    std::shared_ptr<const std::function<void(AcceptorStep)>> current;
    {
        std::lock_guard<std::mutex> lock(watcherMutex);
        current = watcher;
    }
    // Called outside the lock: a watcher may hold the step for as long as it likes.
    if (current) {
        (*current)(step);
    }
}

void WatchAcceptorStepsForTesting(std::function<void(AcceptorStep)> next) {
    std::lock_guard<std::mutex> lock(watcherMutex);
    watcher =
        next ? std::make_shared<const std::function<void(AcceptorStep)>>(std::move(next)) : nullptr;
}

}  // namespace Http
}  // namespace Vorn
