#pragma once

#include <functional>
#include <memory>

namespace Vorn {
namespace Component {

// The program's shared thread pool as other code sees it (offered by the subsystem
// "ThreadPoolSystem"). Tasks posted while the subsystem is not active are dropped. The order of
// the operations is part of the binary interface with separately built libraries.
class ThreadPool {
public:
    virtual ~ThreadPool();
    virtual void Post(std::shared_ptr<std::function<void()>> task) = 0;
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace Component

// The shared pool of the global application; null when there is no application or it has no
// subsystem "ThreadPoolSystem". Valid while the application holds that subsystem.
Component::ThreadPool* GetThreadPool();

}  // namespace Vorn
