/*
 * Looks the pool up at each call; true means that the task was handed over, not that it has run.
 */
#include "libs/upgrade/background_task.h"

#include "vorn/component/thread_pool.h"

namespace libs::upgrade {

bool PostToThreadPool(std::function<void()> task) {
    Vorn::Component::ThreadPool* pool = Vorn::GetThreadPool();
    if (!pool) {
        return false;
    }
    pool->Post(std::move(task));
    return true;
}

}  // namespace libs::upgrade
