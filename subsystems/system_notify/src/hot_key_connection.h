#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "hot_key_chords.h"
#include "vorn/desktop/display_target.h"
#include "wake_signal.h"

namespace Vorn {

// The hot keys on one desktop's display, served by a thread of its own, "HotKeyDisplay": it
// connects to the display's server (over xcb, Desktop::AbortableXConnection), grabs every chord
// (with the Caps Lock and Num Lock variants, so that they do not matter; chords registered later
// as they come), follows keyboard changes and hands a chord's callback to `run` for each press.
//
// The owner never waits on the server: it reads how the connection stands (Current, WaitingSince)
// and judges the server by that. The thread runs nothing but its exchange with the server, whose
// every wait Leave ends at once, so that Leave joins it at once.
class HotKeyConnection {
public:
    using Clock = std::chrono::steady_clock;

    enum class State {
        Connecting,  // reaching the server, waiting for its answer, making the first grabs
        Serving,     // the chords are grabbed; presses run callbacks
        // Ended:
        Refused,  // nothing to connect to, the server turned the connection down, or it was left
        Silent,   // the server's socket was not reached within the answer limit
        Lost,     // the server went away
    };

    // What runs a pressed chord's callback (on another thread: HotKeyCallbacks).
    using CallbackRunner = std::function<void(std::function<void()>)>;

    // `owner` is raised at every change of state and whenever a wait for the server begins.
    HotKeyConnection(Desktop::DisplayTarget target, std::shared_ptr<const HotKeyChords> chords,
                     std::shared_ptr<const WakeSignal> owner, CallbackRunner run,
                     std::chrono::milliseconds answerLimit);
    // Leave.
    ~HotKeyConnection();

    HotKeyConnection(const HotKeyConnection&) = delete;
    HotKeyConnection& operator=(const HotKeyConnection&) = delete;

    const Desktop::DisplayTarget& Target() const;
    State Current() const;
    // Since when the thread has waited for the server, in a wait that still goes on; nothing while
    // it waits for nothing (between events).
    std::optional<Clock::time_point> WaitingSince() const;

    // Chords were registered: grab them.
    void TakeNewChords();
    // Ends the connection, cutting short any wait of the thread on the server (no callback is
    // handed on after the thread has seen this), and joins the thread.
    void Leave();

private:
    struct Link;

    std::unique_ptr<Link> link_;
    std::thread thread_;
};

}  // namespace Vorn
