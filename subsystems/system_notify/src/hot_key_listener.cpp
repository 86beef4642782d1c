#include "hot_key_listener.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <exception>
#include <string>

#include "hot_key_connection.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

constexpr const char* kLog = "Vorn::HotKeyListener";
using Clock = std::chrono::steady_clock;
using Coverage = Desktop::DisplayWatch::Coverage;
using State = HotKeyConnection::State;

bool SameTarget(const Desktop::DisplayTarget& one, const Desktop::DisplayTarget& other) {
    return one.display == other.display && one.xauthority == other.xauthority &&
           one.user == other.user;
}

// Milliseconds from now until `when` for poll: -1 for never.
int PollTimeout(Clock::time_point when) {
    if (when == Clock::time_point::max()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

HotKeyListener::HotKeyListener()
    : HotKeyListener(std::chrono::seconds(2), Desktop::FindDisplayTarget,
                     [] { return std::make_unique<Desktop::DisplayWatch>(); }) {}

HotKeyListener::HotKeyListener(std::chrono::milliseconds reconnectInterval,
                               DisplayFinder findDisplay, DisplayWatchMaker watchDisplay,
                               std::chrono::milliseconds answerLimit)
    : reconnectInterval_(reconnectInterval),
      answerLimit_(answerLimit),
      findDisplay_(std::move(findDisplay)),
      watchDisplay_(std::move(watchDisplay)) {}

HotKeyListener::~HotKeyListener() {
    Stop();
}

bool HotKeyListener::Register(uint32_t modifiers, uint32_t virtualKey,
                              std::function<void()> callback) {
    const auto mask = Desktop::XMaskForHotKeyModifiers(modifiers);
    const unsigned long keysym = Desktop::KeysymForVirtualKey(virtualKey);
    if (!mask.valid || keysym == 0 || !callback) {
        VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << modifiers << "+0x" << std::hex
                                        << virtualKey << " cannot be registered on this desktop";
        return false;
    }
    auto chord = std::make_shared<HotKeyChord>();
    chord->modifiers = modifiers;
    chord->virtualKey = virtualKey;
    chord->mask = mask.mask;
    chord->keysym = keysym;
    chord->callback = std::move(callback);

    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || !chords_->Add(chord)) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "hot key " << modifiers << "+0x" << std::hex << virtualKey
            << (stopping_ ? " comes after the hot keys stopped" : " is registered already");
        return false;
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    if (current_) {
        current_->TakeNewChords();
    }
    return true;
}

void HotKeyListener::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_->Raise();
    if (thread_.joinable()) {
        thread_.join();
    }
    callbacks_.Stop();
}

bool HotKeyListener::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void HotKeyListener::Run() {
    SetCurrentThreadName("HotKeyDesktops");
    try {
        // The display whose socket was found there after a failed look, and that was looked at
        // once more then: while looks at it fail with the socket there, its server refuses.
        std::string refusingDisplay;
        while (!Stopping()) {
            // Made before the look, so that what happens after it is seen.
            auto watch = watchDisplay_ ? watchDisplay_() : nullptr;
            const auto target = findDisplay_();
            const auto coverage = watch ? watch->Covers(target) : Coverage::Interval;
            Outcome outcome = Outcome::Refused;
            if (target) {
                outcome = Serve(*target, watch.get(), coverage == Coverage::Interval);
            }
            if (outcome == Outcome::Stopped) {
                break;
            }
            if (outcome == Outcome::Lost || outcome == Outcome::Replaced) {
                refusingDisplay.clear();
                continue;
            }
            if (outcome == Outcome::Silent) {
                refusingDisplay = target->display;  // a look at once would find it no quicker
            }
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
}

HotKeyListener::Outcome HotKeyListener::Serve(const Desktop::DisplayTarget& target,
                                              Desktop::DisplayWatch* watch, bool timed) {
    auto connection = std::make_unique<HotKeyConnection>(
        target, chords_, wake_,
        [this, target](std::function<void()> callback) {
            callbacks_.Post([this, target, callback = std::move(callback)] {
                RunForItsDesktop(target, callback);
            });
        },
        answerLimit_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = connection.get();
    }
    // What was registered while it started and before it was current.
    connection->TakeNewChords();
    const Outcome outcome = Follow(*connection, watch, timed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = nullptr;
    }
    connection->Leave();
    return outcome;
}

void HotKeyListener::RunForItsDesktop(const Desktop::DisplayTarget& target,
                                      const std::function<void()>& callback) {
    const auto now = findDisplay_();
    if (!now || !SameTarget(*now, target)) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "a hot key pressed on the desktop " << target.display << " of uid "
            << (target.user ? std::to_string(*target.user) : std::string("(own)"))
            << " is dropped: the desktop is " << (now ? "another one" : "gone") << " by now";
        return;
    }
    callback();
}

// Waits while the connection connects or serves, until it ends, its server keeps it waiting for
// longer than the answer limit, the desktop is another one, or Stop comes.
HotKeyListener::Outcome HotKeyListener::Follow(HotKeyConnection& connection,
                                               Desktop::DisplayWatch* watch, bool timed) {
    auto nextLook = Clock::now() + reconnectInterval_;
    for (;;) {
        if (Stopping()) {
            return Outcome::Stopped;
        }
        switch (connection.Current()) {
            case State::Refused:
                return Outcome::Refused;
            case State::Silent:
                return Outcome::Silent;
            case State::Lost:
                return Outcome::Lost;
            case State::Connecting:
            case State::Serving:
                break;
        }
        auto wakeAt = timed ? nextLook : Clock::time_point::max();
        if (const auto since = connection.WaitingSince()) {
            const auto limit = *since + answerLimit_;
            if (Clock::now() >= limit) {
                VORN_HOOK_LOG(kLog, LogFailure)
                    << "the display " << connection.Target().display << " has not answered for "
                    << answerLimit_.count() << " ms; hot keys wait for a display that answers";
                return Outcome::Silent;
            }
            wakeAt = std::min(wakeAt, limit);
        }
        pollfd fds[2] = {{wake_->Descriptor(), POLLIN, 0},
                         {watch ? watch->Descriptor() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, PollTimeout(wakeAt));
        if (ready < 0 && errno != EINTR) {
            return Outcome::Refused;
        }
        wake_->Take();
        bool lookAgain = ready > 0 && fds[1].revents != 0 && watch->TakeChanges();
        if (timed && Clock::now() >= nextLook) {
            lookAgain = true;
            nextLook = Clock::now() + reconnectInterval_;
        }
        if (lookAgain) {
            const auto now = findDisplay_();
            if (!now || !SameTarget(*now, connection.Target())) {
                return Outcome::Replaced;
            }
        }
    }
}

// No desktop that answers. Returns when it is time to look again: the watch saw a change, the
// reconnect interval ran out where the watch cannot tell (`timed`), or Stop came.
void HotKeyListener::WaitForDisplay(Desktop::DisplayWatch* watch, bool timed) {
    const auto deadline = Clock::now() + reconnectInterval_;
    pollfd fds[2] = {{wake_->Descriptor(), POLLIN, 0},
                     {watch ? watch->Descriptor() : -1, POLLIN, 0}};
    wake_->Take();  // what the last connection said on its way out is known
    while (!Stopping()) {
        const int ready = poll(fds, 2, timed ? PollTimeout(deadline) : -1);
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return;  // the interval ran out, or nothing can be waited on: look again
        }
        if (ready > 0 && fds[0].revents != 0) {
            wake_->Take();
            if (!Stopping()) {
                return;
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

}  // namespace Vorn
