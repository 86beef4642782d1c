#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "hot_key_chords.h"
#include "vorn/desktop/display_target.h"
#include "wake_signal.h"

namespace Vorn {

// The hot keys on one desktop's display, served by a thread of its own, "HotKeyListener": it
// connects to the display's server (over xcb, Desktop::AbortableXConnection), grabs every chord
// (with the Caps Lock and Num Lock variants, so that they do not matter; chords registered later
// as they come), follows keyboard changes and runs a chord's callback for each press.
//
// The owner never waits on the server: it reads how the connection stands (Current, WaitingSince)
// and judges the server by that, and Leave ends every wait of the thread on the server at once.
// A thread that still does not end within the owner's bound (a callback that takes long) is left
// to end by itself, never to run a callback then, so that it holds neither a stop nor the next
// desktop.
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

    // `owner` is raised at every change of state and whenever a wait for the server begins.
    HotKeyConnection(Desktop::DisplayTarget target, std::shared_ptr<const HotKeyChords> chords,
                     std::shared_ptr<const WakeSignal> owner,
                     std::chrono::milliseconds answerLimit);
    // Leave without waiting: a thread that has not ended is let go, to end by itself.
    ~HotKeyConnection();

    HotKeyConnection(const HotKeyConnection&) = delete;
    HotKeyConnection& operator=(const HotKeyConnection&) = delete;

    const Desktop::DisplayTarget& Target() const;
    State Current() const;
    // Since when the thread has waited for the server, in a wait that still goes on; nothing while
    // it waits for nothing (between events, in a callback).
    std::optional<Clock::time_point> WaitingSince() const;

    // Chords were registered: grab them.
    void TakeNewChords();
    // Ends the connection, cutting short any wait of the thread on the server (no callback runs
    // after the thread has seen this), and waits up to `limit` for the thread to end; true when
    // it has (it is joined then).
    bool Leave(std::chrono::milliseconds limit);

private:
    struct Link;

    std::shared_ptr<Link> link_;
    std::thread thread_;
};

}  // namespace Vorn
