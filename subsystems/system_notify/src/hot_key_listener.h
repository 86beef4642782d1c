#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hot_key_callbacks.h"
#include "hot_key_chords.h"
#include "vorn/desktop/display_target.h"
#include "vorn/desktop/display_watch.h"
#include "wake_signal.h"

namespace Vorn {

class HotKeyConnection;

// Global hot keys on the desktop of the session. Chords are kept for the listener's life and
// grabbed on whichever desktop is the session's: a thread of the listener's own,
// "HotKeyDesktops", looks for the desktop's display and serves it through a HotKeyConnection
// (whose thread, "HotKeyDisplay", hands the presses' callbacks to one thread that runs them,
// "HotKeyListener"), and follows the desktop when it goes away, when another one takes its place
// (another user's, say) or when its server does not answer.
//
// That thread never waits for a display's server, so that no display holds the listener: a
// server that keeps the connection waiting for longer than the answer limit (at the connection,
// or later for an exchange) is left, and looked at again as below; Register never waits for a
// desktop, and Stop ends every thread the listener started: the connection's at once, the
// callbacks' once the callback that runs has returned. Without a desktop, or without one
// that answers, the thread sleeps until a session or the display's socket appears
// (DisplayWatch), looking again every reconnect interval only where that cannot tell; a socket
// that is there once it is watched gets one more look at once, since its server may have made it
// just after the look. While it serves a desktop, a change of the sessions (or, where the watch
// cannot tell, the reconnect interval) makes it look whether the desktop is still the same.
//
// A press belongs to the desktop it was pressed on: when its callback's turn comes (it may wait
// behind one that a stalled display holds up), the desktop is looked for once more, and the
// press is dropped (logged) when the desktop is another one by then, another user's say, so that
// nothing the last user pressed is carried out for the next.
class HotKeyListener {
public:
    // Where the desktop is looked for each time.
    using DisplayFinder = std::function<std::optional<Desktop::DisplayTarget>()>;
    // What tells when looking again may find another; made before each look. Null: look again
    // every reconnect interval.
    using DisplayWatchMaker = std::function<std::unique_ptr<Desktop::DisplayWatch>()>;

    // How long a display's server may keep the listener waiting: for its greeting, the opening
    // and the first grabs together, and then for each exchange.
    static constexpr std::chrono::seconds kAnswerLimit{5};

    HotKeyListener();
    explicit HotKeyListener(std::chrono::milliseconds reconnectInterval,
                            DisplayFinder findDisplay = Desktop::FindDisplayTarget,
                            DisplayWatchMaker watchDisplay = nullptr,
                            std::chrono::milliseconds answerLimit = kAnswerLimit);
    // Stop.
    ~HotKeyListener();

    HotKeyListener(const HotKeyListener&) = delete;
    HotKeyListener& operator=(const HotKeyListener&) = delete;

    // Registers the chord: modifier bits Alt 1, Control 2, Shift 4, Windows key 8, and a virtual
    // key code (vorn/desktop/virtual_keys.h). It is grabbed on the desktop from then on, as soon
    // as and whenever one lets it (a chord another program holds is logged then); nothing waits
    // for the desktop here. False (logged) for modifiers or a key no desktop has a meaning for, a
    // chord registered already, and once the listener stops.
    bool Register(uint32_t modifiers, uint32_t virtualKey, std::function<void()> callback);

    // Releases the grabs and ends the threads: those that serve displays at once, the callbacks'
    // once the callback that runs (if one does) has returned. Not to be called from a callback.
    void Stop();

private:
    // How serving a display ended.
    enum class Outcome {
        Stopped,
        Refused,   // nothing there, or the server would not let the listener in
        Silent,    // the server did not answer in time
        Lost,      // the server went away
        Replaced,  // the desktop is another one now
    };

    void Run();
    Outcome Serve(const Desktop::DisplayTarget& target, Desktop::DisplayWatch* watch, bool timed);
    Outcome Follow(HotKeyConnection& connection, Desktop::DisplayWatch* watch, bool timed);
    void WaitForDisplay(Desktop::DisplayWatch* watch, bool timed);
    // Runs the callback of a press on `target` when the desktop is still that one.
    void RunForItsDesktop(const Desktop::DisplayTarget& target,
                          const std::function<void()>& callback);
    bool Stopping();

    const std::chrono::milliseconds reconnectInterval_;
    const std::chrono::milliseconds answerLimit_;
    const DisplayFinder findDisplay_;
    const DisplayWatchMaker watchDisplay_;
    const std::shared_ptr<HotKeyChords> chords_ = std::make_shared<HotKeyChords>();
    // Raised by Stop and by the connections at each change of theirs.
    const std::shared_ptr<const WakeSignal> wake_ = std::make_shared<WakeSignal>();
    std::mutex mutex_;
    bool stopping_ = false;
    HotKeyConnection* current_ = nullptr;  // told of new chords; under mutex_
    HotKeyCallbacks callbacks_;
    std::thread thread_;
};

}  // namespace Vorn
