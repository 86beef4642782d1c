#pragma once

#include <functional>
#include <memory>

#include "vorn/component/thread_pool.h"
#include "vorn/subsystem/subsystem.h"
#include "vorn/thread/thread_pool.h"

namespace Vorn {

// The built-in subsystem that owns the program's shared thread pool, configured from the keys
//   threadpool.size       core workers (1)
//   threadpool.expansion  expansion workers allowed (true)
//   threadpool.maxsize    most workers in all (the number of hardware threads)
//   threadpool.blocksize  queue length above which an expansion worker starts (1)
// A negative or unreadable number counts as absent. Workers are named
// "ThreadPoolSystem-ThreadPool-" followed by "core" or "expansion"; what a task throws is logged.
// Posts take effect only while the subsystem is active, from the end of Initialize to the start of
// Stop.
class ThreadPoolSystem : public Subsystem, public Component::ThreadPool {
public:
    ThreadPoolSystem();
    ~ThreadPoolSystem() override;

    const char* Name() const override;

    void Post(std::shared_ptr<std::function<void()>> task) override;
    void Post(std::function<void()> task) override;

    // The pool itself, for its owner's fine tuning; null outside Initialize to Uninitialize.
    Vorn::ThreadPool* GetPool();

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Stop() override;

private:
    std::unique_ptr<Vorn::ThreadPool> pool_;
};

}  // namespace Vorn
