#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {
class RelativeTimer;
}

namespace app {
namespace voice {

// The voice overlay's named one-shot tasks. An interface, so that a test can run them by hand.
class OverlayTimer {
public:
    virtual ~OverlayTimer();
    // Runs `action` once, `delay` from now, on the timer's own thread.
    virtual void Start(const std::string& name, std::chrono::milliseconds delay,
                       std::function<void()> action) = 0;
    // Removes every queued task of that name; a task already running goes on.
    virtual void Stop(const std::string& name) = 0;
};

// The tasks on a private Vorn::RelativeTimer, whose thread ends with it.
class RelativeOverlayTimer : public OverlayTimer {
public:
    RelativeOverlayTimer();
    ~RelativeOverlayTimer() override;
    void Start(const std::string& name, std::chrono::milliseconds delay,
               std::function<void()> action) override;
    void Stop(const std::string& name) override;

private:
    std::unique_ptr<Vorn::RelativeTimer> timer_;
};

}  // namespace voice
}  // namespace app
