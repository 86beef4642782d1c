#include "hot_key_connection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "server_keymap.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/abortable_x_connection.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

constexpr const char* kLog = "Vorn::HotKeyListener";
constexpr uint16_t kCapsLock = XCB_MOD_MASK_LOCK;

// What one chord holds on this connection: the key and Num Lock modifier it is grabbed with
// (code 0: not grabbed).
struct Grab {
    std::shared_ptr<const HotKeyChord> chord;
    uint8_t code = 0;
    uint16_t numLock = 0;
};

std::vector<uint16_t> LockVariants(uint16_t numLock) {
    std::vector<uint16_t> variants = {0, kCapsLock};
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(numLock | kCapsLock);
    }
    return variants;
}

// Releases every lock variant of one key's grab; an error comes back as an event, and is dropped
// there.
void Ungrab(Desktop::AbortableXConnection& display, uint8_t code, uint16_t mask, uint16_t numLock) {
    for (const uint16_t locks : LockVariants(numLock)) {
        xcb_ungrab_key(display.Get(), code, display.Root(), static_cast<uint16_t>(mask | locks));
    }
}

// Grabs every lock variant of the chord's key, all or none, and logs what became of it.
void Take(Desktop::AbortableXConnection& display, const ServerKeymap& keymap,
          const std::string& displayName, Grab& grab) {
    const HotKeyChord& chord = *grab.chord;
    grab.code = 0;
    const uint8_t code = keymap.CodeFor(static_cast<uint32_t>(chord.keysym));
    if (code == 0) {
        VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << chord.modifiers << "+0x" << std::hex
                                        << chord.virtualKey << " has no key on this keyboard";
        return;
    }
    const uint16_t numLock = keymap.NumLockMask();
    const auto mask = static_cast<uint16_t>(chord.mask);
    std::vector<xcb_void_cookie_t> grabs;
    for (const uint16_t locks : LockVariants(numLock)) {
        grabs.push_back(xcb_grab_key_checked(display.Get(), 0, display.Root(),
                                             static_cast<uint16_t>(mask | locks), code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const auto& cookie : grabs) {
        if (xcb_generic_error_t* error = xcb_request_check(display.Get(), cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (display.IsBroken()) {
        return;
    }
    if (refused) {
        // Another program holds some variant (BadAccess): leave none of ours behind.
        Ungrab(display, code, mask, numLock);
        VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << chord.modifiers << "+0x" << std::hex
                                        << chord.virtualKey << " is held by another program";
        return;
    }
    grab.code = code;
    grab.numLock = numLock;
    VORN_HOOK_LOG(kLog, LogInfo) << "hot key " << chord.modifiers << "+0x" << std::hex
                                 << chord.virtualKey << " is grabbed on the desktop "
                                 << displayName;
}

// Moves the grabs of the chords whose key or Num Lock modifier the new mapping changed; the others
// stay, so that no press is missed while the mapping settles.
void FollowMapping(Desktop::AbortableXConnection& display, const ServerKeymap& keymap,
                   const std::string& displayName, std::vector<Grab>& grabs) {
    for (Grab& grab : grabs) {
        const uint8_t code = keymap.CodeFor(static_cast<uint32_t>(grab.chord->keysym));
        if (grab.code != 0 && code == grab.code && keymap.NumLockMask() == grab.numLock) {
            continue;
        }
        if (grab.code != 0) {
            Ungrab(display, grab.code, static_cast<uint16_t>(grab.chord->mask), grab.numLock);
        }
        Take(display, keymap, displayName, grab);
    }
}

std::function<void()> CallbackFor(const ServerKeymap& keymap, const std::vector<Grab>& grabs,
                                  const xcb_key_press_event_t& press) {
    const unsigned int state = press.state & ~(kCapsLock | keymap.NumLockMask());
    for (const Grab& grab : grabs) {
        if (grab.chord->mask == state &&
            keymap.CodeFor(static_cast<uint32_t>(grab.chord->keysym)) == press.detail) {
            return grab.chord->callback;
        }
    }
    return nullptr;
}

}  // namespace

// What the connection's thread shares with its owner, and the thread's work.
struct HotKeyConnection::Link {
    Link(Desktop::DisplayTarget target, std::shared_ptr<const HotKeyChords> chords,
         std::shared_ptr<const WakeSignal> owner, CallbackRunner run,
         std::chrono::milliseconds answerLimit)
        : target(std::move(target)),
          chords(std::move(chords)),
          owner(std::move(owner)),
          run(std::move(run)),
          answerLimit(answerLimit),
          display(this->target) {}

    void Run();
    State Attend();
    State Serve();
    // Grabs the chords registered since the last call.
    void GrabNew(const ServerKeymap& keymap, std::vector<Grab>& grabs);

    void Set(State next) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            state = next;
        }
        owner->Raise();
    }
    // Tells the owner when a wait begins, so that it can keep the answer limit.
    void Waiting(bool waiting) {
        bool began = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            began = waiting && !waitingSince;
            waitingSince = waiting ? std::optional<Clock::time_point>(Clock::now()) : std::nullopt;
        }
        if (began) {
            owner->Raise();
        }
    }
    bool Leaving() const {
        std::lock_guard<std::mutex> lock(mutex);
        return leaving;
    }

    const Desktop::DisplayTarget target;
    const std::shared_ptr<const HotKeyChords> chords;
    const std::shared_ptr<const WakeSignal> owner;
    const CallbackRunner run;
    const std::chrono::milliseconds answerLimit;
    const WakeSignal leave;                 // raised once, by Leave, and never taken
    const WakeSignal newChords;             // raised by TakeNewChords
    Desktop::AbortableXConnection display;  // the thread's; Abort from any thread
    mutable std::mutex mutex;
    State state = State::Connecting;
    std::optional<Clock::time_point> waitingSince;
    bool leaving = false;
};

void HotKeyConnection::Link::Run() {
    SetCurrentThreadName("HotKeyDisplay");
    State end = State::Refused;
    try {
        end = Attend();
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLog, LogError) << "hot keys stopped: " << error.what();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        state = end;
        waitingSince.reset();
    }
    owner->Raise();
}

HotKeyConnection::State HotKeyConnection::Link::Attend() {
    // Reaching the server, its answer and the first grabs share one answer limit, which the owner
    // keeps (Abort) from the time the thread began to wait.
    Waiting(true);
    const auto opened = display.Open(Clock::now() + answerLimit);
    if (opened == Desktop::AbortableXConnection::Outcome::Silent) {
        return State::Silent;
    }
    if (opened != Desktop::AbortableXConnection::Outcome::Open || Leaving()) {
        return State::Refused;
    }
    const State end = Serve();
    display.Close();  // releases the grabs
    return end;
}

void HotKeyConnection::Link::GrabNew(const ServerKeymap& keymap, std::vector<Grab>& grabs) {
    for (auto& chord : chords->From(grabs.size())) {
        grabs.push_back({std::move(chord)});
        Take(display, keymap, target.display, grabs.back());
    }
}

HotKeyConnection::State HotKeyConnection::Link::Serve() {
    xcb_connection_t* connection = display.Get();
    ServerKeymap keymap;
    std::vector<Grab> grabs;
    if (keymap.Load(connection)) {
        GrabNew(keymap, grabs);
    }
    if (!display.IsBroken()) {
        Set(State::Serving);
        VORN_HOOK_LOG(kLog, LogInfo) << "hot keys listen on the desktop " << target.display;
    }
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto owned =
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>(event, &std::free);
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAPPING_NOTIFY) {
                // The keyboard changed (a layout set at login, say): the digits may sit on other
                // keys now, and Num Lock on another modifier.
                const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
                if (mapping->request != XCB_MAPPING_POINTER && keymap.Load(connection)) {
                    FollowMapping(display, keymap, target.display, grabs);
                }
                continue;
            }
            if (type != XCB_KEY_PRESS) {
                continue;  // a key's release, or the error of an ungrab
            }
            const auto callback =
                CallbackFor(keymap, grabs, *reinterpret_cast<const xcb_key_press_event_t*>(event));
            if (callback && !Leaving()) {
                run(callback);
            }
        }
        if (display.IsBroken()) {
            if (Leaving()) {
                return State::Refused;
            }
            VORN_HOOK_LOG(kLog, LogFailure)
                << "the desktop went away; hot keys return with the next one";
            return State::Lost;
        }
        if (Leaving()) {
            return State::Refused;
        }
        xcb_flush(connection);
        Waiting(false);
        pollfd fds[3] = {{display.Descriptor(), POLLIN, 0},
                         {leave.Descriptor(), POLLIN, 0},
                         {newChords.Descriptor(), POLLIN, 0}};
        poll(fds, 3, -1);
        Waiting(true);
        if (newChords.Take()) {
            GrabNew(keymap, grabs);
        }
    }
}

HotKeyConnection::HotKeyConnection(Desktop::DisplayTarget target,
                                   std::shared_ptr<const HotKeyChords> chords,
                                   std::shared_ptr<const WakeSignal> owner, CallbackRunner run,
                                   std::chrono::milliseconds answerLimit)
    : link_(std::make_unique<Link>(std::move(target), std::move(chords), std::move(owner),
                                   std::move(run), answerLimit)) {
    thread_ = std::thread([link = link_.get()] { link->Run(); });
}

HotKeyConnection::~HotKeyConnection() {
    Leave();
}

const Desktop::DisplayTarget& HotKeyConnection::Target() const {
    return link_->target;
}

HotKeyConnection::State HotKeyConnection::Current() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->state;
}

std::optional<HotKeyConnection::Clock::time_point> HotKeyConnection::WaitingSince() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->waitingSince;
}

void HotKeyConnection::TakeNewChords() {
    link_->newChords.Raise();
}

void HotKeyConnection::Leave() {
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->leaving = true;
    }
    link_->leave.Raise();
    link_->display.Abort();  // whatever the thread waits for on the server ends
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace Vorn
