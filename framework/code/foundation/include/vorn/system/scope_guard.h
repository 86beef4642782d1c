#pragma once

#include <functional>
#include <memory>

namespace Vorn {

// Runs a function when it goes out of scope, for releasing system resources on every way out.
// The function must not throw: it runs from a destructor.
class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> onExit)
        : onExit_(std::make_unique<std::function<void()>>(std::move(onExit))) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() {
        if (*onExit_) {
            (*onExit_)();
        }
    }

private:
    std::unique_ptr<std::function<void()>> onExit_;
};

}  // namespace Vorn
