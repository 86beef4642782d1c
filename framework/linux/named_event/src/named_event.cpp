/*
 * Creates, signals and waits on an event whose state lies in memory shared between processes. Set
 * and Reset change the signalled word under the shared mutex; Wait tests it, sleeps on the
 * sequence word until a wake-up or the deadline, and tests again. A handle without write access
 * can neither lock nor wake, so it reads the state unlocked, sleeps in slices and can wait only on
 * a manual-reset event.
 */
#include "vorn/named_event/named_event.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "event_handle.h"
#include "event_opener.h"

namespace Vorn::Platform {
namespace {

// A handle that may only read cannot be woken by Interrupt, so its sleeps are cut into slices.
constexpr auto kReadOnlySleepSlice = std::chrono::milliseconds(200);

}  // namespace

NamedEvent::NamedEvent(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// Defaulted here, where Handle is a complete type, as destroying the unique_ptr needs.
NamedEvent::~NamedEvent() = default;

NamedEvent::OpenResult NamedEvent::Create(const std::string& name, ResetMode resetMode,
                                          bool initiallySignalled) {
    const EventOpener opener(FileNameFor(name), resetMode, initiallySignalled);
    return ::geteuid() == 0 ? opener.ForRoot() : opener.ForAccount();
}

bool NamedEvent::Set() {
    SharedEventState& state = *handle_->state;
    if (!handle_->writable || !state.Lock()) {
        return false;
    }
    // A flag, not a count: two Sets before a Wait release one automatic wait.
    state.signalled.store(1);
    state.Unlock();
    state.WakeAll();
    return true;
}

bool NamedEvent::Reset() {
    SharedEventState& state = *handle_->state;
    if (!handle_->writable || !state.Lock()) {
        return false;
    }
    state.signalled.store(0);
    state.Unlock();
    return true;
}

void NamedEvent::Interrupt() {
    interrupted_ = true;
    if (handle_->writable) {
        handle_->state->WakeAll();
    }
}

NamedEvent::WaitResult NamedEvent::Wait(std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    SharedEventState& state = *handle_->state;
    const bool manual = state.manualReset != 0;
    if (!handle_->writable && !manual) {
        return WaitResult::Failed;  // it could not consume the signal
    }
    std::optional<Clock::time_point> deadline;
    if (timeout) {
        deadline = Clock::now() + *timeout;
    }
    for (;;) {
        if (interrupted_) {
            return WaitResult::Interrupted;
        }
        std::uint32_t seen = 0;
        if (handle_->writable) {
            if (!state.Lock()) {
                return WaitResult::Failed;
            }
            seen = state.sequence.load();
            const bool signalled = state.signalled.load() != 0;
            // Cleared under the same lock that read it, so that one signal releases one waiter.
            if (signalled && !manual) {
                state.signalled.store(0);
            }
            state.Unlock();
            if (signalled) {
                return WaitResult::Signalled;
            }
        } else {
            // Without the lock the order counts: if Set stores after the second load, its later
            // bump makes `seen` stale and the sleep ends.
            seen = state.sequence.load();
            if (state.signalled.load() != 0) {
                return WaitResult::Signalled;
            }
        }
        // Interrupt sets the flag before it changes the sequence: checked after reading it, no
        // interruption can fall between this test and the sleep unnoticed.
        if (interrupted_) {
            return WaitResult::Interrupted;
        }
        // Tested after the signal, so that Wait(0ms) still looks once before it times out.
        if (deadline && Clock::now() >= *deadline) {
            return WaitResult::TimedOut;
        }
        auto sleepUntil = deadline;
        if (!handle_->writable) {
            const auto slice = Clock::now() + kReadOnlySleepSlice;
            // With 500 ms to go, the sleeps end at about 200, 400 and 500 ms.
            sleepUntil = deadline ? std::min(*deadline, slice) : slice;
        }
        state.SleepWhile(seen, sleepUntil);
    }
}

}  // namespace Vorn::Platform
