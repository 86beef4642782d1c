#include "hot_key_listener.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

struct HotKeyListener::Chord {
    uint32_t modifiers = 0;
    uint32_t virtualKey = 0;
    unsigned int mask = 0;
    KeySym keysym = 0;
    std::function<void()> callback;
    // What is grabbed now on the listener's connection; only its thread touches these.
    KeyCode grabbedCode = 0;
    unsigned int grabbedNumLock = 0;
};

struct HotKeyListener::Request {
    std::shared_ptr<Chord> chord;
    bool done = false;
    bool grabbed = false;
};

namespace {

constexpr const char* kLog = "Vorn::HotKeyListener";
constexpr std::chrono::seconds kAnswerLimit{10};
using Coverage = Desktop::DisplayWatch::Coverage;

// The modifier bit that Num Lock sets on this keyboard; 0 when it has none.
unsigned int NumLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && numLock != 0) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                    mask = 1u << modifier;
                }
            }
        }
    }
    if (map) {
        XFreeModifiermap(map);
    }
    return mask;
}

std::vector<unsigned int> LockVariants(unsigned int numLock) {
    std::vector<unsigned int> variants = {0, LockMask};
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(numLock | LockMask);
    }
    return variants;
}

// Releases every lock variant of one key's grab.
void Ungrab(Display* display, KeyCode code, unsigned int mask, unsigned int numLock) {
    Desktop::XErrorTrap trap(display);
    for (const unsigned int locks : LockVariants(numLock)) {
        XUngrabKey(display, code, mask | locks, DefaultRootWindow(display));
    }
    trap.Finish();
}

}  // namespace

// Grabs every lock variant of the chord's key, all or none; remembers what it grabbed.
bool HotKeyListener::Grab(Display* display, Chord& chord) {
    chord.grabbedCode = 0;
    const KeyCode code = XKeysymToKeycode(display, chord.keysym);
    if (code == 0) {
        return false;
    }
    const unsigned int numLock = NumLockMask(display);
    Desktop::XErrorTrap trap(display);
    for (const unsigned int locks : LockVariants(numLock)) {
        XGrabKey(display, code, chord.mask | locks, DefaultRootWindow(display), False,
                 GrabModeAsync, GrabModeAsync);
    }
    if (trap.Finish() != 0) {
        // Another program holds some variant (BadAccess): leave none of ours behind.
        Ungrab(display, code, chord.mask, numLock);
        return false;
    }
    chord.grabbedCode = code;
    chord.grabbedNumLock = numLock;
    return true;
}

// Moves the grabs of the chords whose key or Num Lock modifier the new mapping changed; the others
// stay, so that no press is missed while the mapping settles.
void HotKeyListener::FollowMapping(Display* display,
                                   const std::vector<std::shared_ptr<Chord>>& chords) {
    const unsigned int numLock = NumLockMask(display);
    for (const auto& chord : chords) {
        const KeyCode code = XKeysymToKeycode(display, chord->keysym);
        if (chord->grabbedCode != 0 && code == chord->grabbedCode &&
            numLock == chord->grabbedNumLock) {
            continue;
        }
        if (chord->grabbedCode != 0) {
            Ungrab(display, chord->grabbedCode, chord->mask, chord->grabbedNumLock);
        }
        Grab(display, *chord);
    }
}

void HotKeyListener::GrabAll(Display* display, const std::vector<std::shared_ptr<Chord>>& chords) {
    for (const auto& chord : chords) {
        if (!Grab(display, *chord)) {
            VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << chord->modifiers << "+0x" << std::hex
                                            << chord->virtualKey << " is held by another program";
        }
    }
}

HotKeyListener::HotKeyListener()
    : HotKeyListener(std::chrono::seconds(2), Desktop::FindDisplayTarget,
                     [] { return std::make_unique<Desktop::DisplayWatch>(); }) {}

HotKeyListener::HotKeyListener(std::chrono::milliseconds reconnectInterval,
                               DisplayFinder findDisplay, DisplayWatchMaker watchDisplay)
    : reconnectInterval_(reconnectInterval),
      findDisplay_(std::move(findDisplay)),
      watchDisplay_(std::move(watchDisplay)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HotKeyListener::~HotKeyListener() {
    Stop();
    close(wakeFd_);
}

bool HotKeyListener::Register(uint32_t modifiers, uint32_t virtualKey,
                              std::function<void()> callback) {
    const auto mask = Desktop::XMaskForHotKeyModifiers(modifiers);
    const KeySym keysym = Desktop::KeysymForVirtualKey(virtualKey);
    if (!mask.valid || keysym == 0 || !callback) {
        VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << modifiers << "+0x" << std::hex
                                        << virtualKey << " cannot be registered on this desktop";
        return false;
    }
    auto chord = std::make_shared<Chord>();
    chord->modifiers = modifiers;
    chord->virtualKey = virtualKey;
    chord->mask = mask.mask;
    chord->keysym = keysym;
    chord->callback = std::move(callback);

    std::unique_lock<std::mutex> lock(mutex_);
    const bool taken = std::any_of(chords_.begin(), chords_.end(), [&](const auto& other) {
        return other->mask == chord->mask && other->keysym == chord->keysym;
    });
    if (taken || stopping_) {
        VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << modifiers << "+0x" << std::hex
                                        << virtualKey << " is registered already";
        return false;
    }
    chords_.push_back(chord);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    auto request = std::make_shared<Request>();
    request->chord = chord;
    requests_.push_back(request);
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    changed_.notify_all();
    // A server that accepts the connection but never answers must not hang the caller.
    changed_.wait_for(lock, kAnswerLimit, [&] { return request->done; });
    if (!request->grabbed) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "hot key " << modifiers << "+0x" << std::hex << virtualKey
            << " is not grabbed now (another program holds it, or there is no desktop)";
    }
    return request->grabbed;
}

void HotKeyListener::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Grabs the requested chords (all of them after a new connection) and tells the callers.
void HotKeyListener::AnswerRequests(Desktop::XConnection* connection) {
    std::vector<std::shared_ptr<Request>> requests;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.swap(requests_);
    }
    // The X requests go out without the lock, so that a caller that gave up waiting is not held.
    for (const auto& request : requests) {
        request->grabbed =
            connection && !connection->IsBroken() && Grab(connection->Get(), *request->chord);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& request : requests) {
        request->done = true;
    }
    changed_.notify_all();
}

void HotKeyListener::Run() {
    SetCurrentThreadName("HotKeyListener");
    try {
        // The display whose socket was found there after a failed look, and that was looked at
        // once more then: while looks at it fail with the socket there, its server refuses.
        std::string refusingDisplay;
        while (!Stopping()) {
            // Made before the look, so that what happens after it is seen.
            auto watch = watchDisplay_ ? watchDisplay_() : nullptr;
            const auto target = findDisplay_();
            std::unique_ptr<Desktop::XConnection> connection;
            if (target) {
                connection = Desktop::XConnection::Open(*target);
            }
            if (connection) {
                refusingDisplay.clear();
                watch.reset();  // not needed while connected, and would only gather events
                Serve(*connection);
                continue;
            }
            const auto coverage = watch ? watch->Covers(target) : Coverage::Interval;
            if (coverage != Coverage::SocketThere) {
                refusingDisplay.clear();
            } else if (target->display != refusingDisplay) {
                // Its server may have made the socket between the look and the watch, and a look
                // now is the only one that would come before the interval runs out. Once: if it
                // fails too, the server refuses.
                refusingDisplay = target->display;
                continue;
            }
            WaitForDisplay(watch.get(), coverage != Coverage::Events);
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLog, LogError) << "hot keys stopped: " << error.what();
    }
    AnswerRequests(nullptr);
}

bool HotKeyListener::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

bool HotKeyListener::StoppingOrAsked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ || !requests_.empty();
}

// No desktop: registrations are answered with false until one can be reached. Returns when it is
// time to look again: the watch saw a change, the reconnect interval ran out where the watch
// cannot tell (`timed`), or Stop came. Where the watch cannot tell, a registration is a reason to
// look again too; where it can, nothing has changed since the last look, and a registration is
// answered at once: the service registers its chords one after another at start, and looking for
// the desktop again for each one cost it milliseconds (the chords are grabbed once a desktop
// appears).
void HotKeyListener::WaitForDisplay(Desktop::DisplayWatch* watch, bool timed) {
    const auto deadline = std::chrono::steady_clock::now() + reconnectInterval_;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {watch ? watch->Descriptor() : -1, POLLIN, 0}};
    // What was asked before the look has had its look, timed or not.
    AnswerRequests(nullptr);
    while (timed ? !StoppingOrAsked() : !Stopping()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready =
            poll(fds, 2, timed ? static_cast<int>(std::max<long long>(0, left.count())) : -1);
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return;  // the interval ran out, or nothing can be waited on: look again
        }
        if (ready > 0 && fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
            if (!timed) {
                AnswerRequests(nullptr);
            }
        }
        if (ready > 0 && fds[1].revents != 0) {
            if (watch->TakeChanges()) {
                return;
            }
            fds[1].fd = watch->Descriptor();
        }
    }
}

void HotKeyListener::Serve(Desktop::XConnection& connection) {
    Display* display = connection.Get();
    std::vector<std::shared_ptr<Chord>> chords;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chords = chords_;
    }
    GrabAll(display, chords);
    VORN_HOOK_LOG(kLog, LogInfo) << "hot keys listen on the desktop";
    unsigned int ignored = LockMask | NumLockMask(display);
    for (;;) {
        AnswerRequests(&connection);
        while (!connection.ServerHungUp() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
                // The keyboard changed (a layout set at login, say): the digits may sit on other
                // keys now, and Num Lock on another modifier.
                XRefreshKeyboardMapping(&event.xmapping);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    chords = chords_;
                }
                FollowMapping(display, chords);
                ignored = LockMask | NumLockMask(display);
                continue;
            }
            if (event.type != KeyPress) {
                continue;
            }
            const unsigned int state = event.xkey.state & ~ignored;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                chords = chords_;
            }
            std::function<void()> callback;
            for (const auto& chord : chords) {
                if (chord->mask == state &&
                    XKeysymToKeycode(display, chord->keysym) == event.xkey.keycode) {
                    callback = chord->callback;
                }
            }
            if (callback) {
                try {
                    callback();
                } catch (const std::exception& error) {
                    VORN_HOOK_LOG(kLog, LogError) << "hot-key callback failed: " << error.what();
                } catch (...) {
                    VORN_HOOK_LOG(kLog, LogError) << "hot-key callback failed";
                }
            }
        }
        if (connection.IsBroken()) {
            VORN_HOOK_LOG(kLog, LogFailure)
                << "the desktop went away; hot keys return with the next one";
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                return;  // closing the connection releases the grabs
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        XFlush(display);
        poll(fds, 2, -1);
        uint64_t count = 0;
        (void)!read(wakeFd_, &count, sizeof count);
        connection.ServerHungUp();  // a loss is noticed here, before the next request
    }
}

}  // namespace Vorn
