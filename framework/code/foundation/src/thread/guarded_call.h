#pragma once

#include <exception>
#include <functional>
#include <mutex>

namespace Vorn {
namespace Detail {

// Runs calls on a worker so that nothing they throw ends the worker: a std::exception goes to the
// exception callback when one is set, anything else is dropped.
class GuardedCaller {
public:
    using ExceptionCallback = std::function<void(const std::exception&)>;

    void SetExceptionCallback(const ExceptionCallback& callback) {
        std::lock_guard<std::mutex> lock(callbackLock_);
        exceptionCallback_ = callback;
    }

    template <typename Call>
    void Run(Call&& call) {
        try {
            call();
        } catch (const std::exception& error) {
            Report(error);
        } catch (...) {
            // Not a std::exception: nothing to report it with; the worker goes on.
        }
    }

private:
    void Report(const std::exception& error) {
        ExceptionCallback callback;
        {
            std::lock_guard<std::mutex> lock(callbackLock_);
            callback = exceptionCallback_;
        }
        if (!callback) {
            return;
        }
        try {
            callback(error);
        } catch (...) {
            // A failing report must not end the worker either.
        }
    }

    std::mutex callbackLock_;
    ExceptionCallback exceptionCallback_;
};

}  // namespace Detail
}  // namespace Vorn
