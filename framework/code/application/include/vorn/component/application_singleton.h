#pragma once

#include <functional>

namespace Vorn {
namespace Component {

// What the single-instance subsystem ("ApplicationSingletonSystem") offers programs. The order of
// the operations is part of the binary interface with separately built libraries.
class ApplicationSingleton {
public:
    // Asked by a later instance whether it should exit (true) or run beside the first (false).
    virtual void SetInstanceCallback(std::function<bool()> callback) = 0;
    // Called in the first instance, on its watcher thread, each time a later instance starts.
    virtual void SetOtherRunCallback(std::function<void()> callback) = 0;
    virtual ~ApplicationSingleton();
};

}  // namespace Component
}  // namespace Vorn
