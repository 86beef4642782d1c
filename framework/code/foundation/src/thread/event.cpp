#include "vorn/thread/event.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Vorn {

namespace {

// Longer waits are cut to this, so that the steady clock's deadline never overflows.
constexpr long long kLongestWaitMs = 100LL * 366 * 24 * 60 * 60 * 1000;

long long ClampMilliseconds(long long milliseconds) {
    return std::clamp(milliseconds, 0LL, kLongestWaitMs);
}

long long SaturatingMultiply(long long count, long long factor) {
    if (count > kLongestWaitMs / factor) {
        return kLongestWaitMs;
    }
    if (count < 0) {
        return 0;
    }
    return count * factor;
}

}  // namespace

struct Event::State {
    std::mutex lock;
    std::condition_variable condition;
    // Written only under the lock; atomics so that their writes are ordered with the wake-ups.
    std::atomic<bool> signalled{false};
    std::atomic<bool> closed{false};

    // Called with the lock held: true when a waiter may return now, consuming a pending Set.
    bool TryConsume() {
        if (signalled.load() || closed.load()) {
            signalled.exchange(false);
            return true;
        }
        return false;
    }
};

Event::Event() : state_(std::make_unique<State>()) {}

Event::~Event() = default;

// Set and Close wake the waiters while they still hold the lock. A released waiter cannot return
// before the lock is given up, and once it is, Set and Close touch nothing of the event again: the
// waiter may then destroy the event at once.
void Event::Set() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->signalled.exchange(true);
    state_->condition.notify_one();
}

void Event::Close() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->closed.exchange(true);
    state_->condition.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->signalled.exchange(false);
    state_->closed.exchange(false);
}

void Event::Wait() {
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->condition.wait(guard, [this] { return state_->TryConsume(); });
}

bool Event::WaitFor(std::chrono::minutes timeout) {
    return WaitMilliseconds(SaturatingMultiply(timeout.count(), 60000));
}

bool Event::WaitFor(std::chrono::seconds timeout) {
    return WaitMilliseconds(SaturatingMultiply(timeout.count(), 1000));
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    return WaitMilliseconds(timeout.count());
}

bool Event::WaitFor(std::chrono::nanoseconds timeout) {
    return WaitMilliseconds(timeout.count() / 1000000);
}

bool Event::WaitMilliseconds(long long milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(ClampMilliseconds(milliseconds));
    std::unique_lock<std::mutex> guard(state_->lock);
    // The flags are tested after every wake-up, the last one included: a Set that lands as the
    // time runs out is consumed here rather than dropped. Spurious wake-ups never shorten the wait.
    return state_->condition.wait_until(guard, deadline, [this] { return state_->TryConsume(); });
}

}  // namespace Vorn
