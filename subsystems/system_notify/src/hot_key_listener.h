#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vorn/desktop/display_target.h"
#include "vorn/desktop/display_watch.h"

struct _XDisplay;

namespace Vorn {

namespace Desktop {
class XConnection;
}

// Global hot keys on the desktop of the session: each chord is grabbed on the root window (with
// the Caps Lock and Num Lock variants, so that they do not matter) by a thread of its own,
// "HotKeyListener", which also runs the chord's callback for every press. Chords are kept for the
// listener's life: when the desktop goes away (or is not there yet) they are grabbed again as soon
// as a display can be reached. Without a desktop the thread sleeps until a session or the display's
// socket appears (DisplayWatch), looking again every reconnect interval only where that cannot
// tell; a socket that is there once it is watched gets one more look at once, since its server
// may have made it just after the look.
class HotKeyListener {
public:
    // Where the desktop is looked for each time the listener (re)connects.
    using DisplayFinder = std::function<std::optional<Desktop::DisplayTarget>()>;
    // What tells when looking again may find it; made before each look. Null: look again every
    // reconnect interval.
    using DisplayWatchMaker = std::function<std::unique_ptr<Desktop::DisplayWatch>()>;

    HotKeyListener();
    explicit HotKeyListener(std::chrono::milliseconds reconnectInterval,
                            DisplayFinder findDisplay = Desktop::FindDisplayTarget,
                            DisplayWatchMaker watchDisplay = nullptr);
    // Stop.
    ~HotKeyListener();

    HotKeyListener(const HotKeyListener&) = delete;
    HotKeyListener& operator=(const HotKeyListener&) = delete;

    // Registers the chord: modifier bits Alt 1, Control 2, Shift 4, Windows key 8, and a virtual
    // key code (vorn/desktop/virtual_keys.h). True when it is grabbed now; false (logged) for
    // modifiers or a key this desktop has no meaning for, a chord registered already, a chord
    // another program holds, or no desktop (it is then grabbed once one appears), and when the
    // X server does not answer within ten seconds.
    bool Register(uint32_t modifiers, uint32_t virtualKey, std::function<void()> callback);

    // Ends the thread and releases the grabs. Not to be called from a callback.
    void Stop();

private:
    struct Chord;
    struct Request;

    void Run();
    void Serve(Desktop::XConnection& connection);
    void WaitForDisplay(Desktop::DisplayWatch* watch, bool timed);
    bool Stopping();
    bool StoppingOrAsked();
    void AnswerRequests(Desktop::XConnection* connection);
    static bool Grab(_XDisplay* display, Chord& chord);
    // Grabs the chords on a new connection.
    static void GrabAll(_XDisplay* display, const std::vector<std::shared_ptr<Chord>>& chords);
    // Follows a changed keyboard mapping.
    static void FollowMapping(_XDisplay* display,
                              const std::vector<std::shared_ptr<Chord>>& chords);

    const std::chrono::milliseconds reconnectInterval_;
    const DisplayFinder findDisplay_;
    const DisplayWatchMaker watchDisplay_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Chord>> chords_;
    std::vector<std::shared_ptr<Request>> requests_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace Vorn
