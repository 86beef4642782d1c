/*
 * Lets several processes share one event's state: a robust mutex guards the changes, and a futex
 * on the sequence word puts waiters to sleep. Initialise must succeed before Lock is used. A
 * waiter reads the sequence, checks the state, then hands that value to SleepWhile, which returns
 * at once if WakeAll has bumped it meanwhile.
 */
#include "shared_event_state.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace Vorn::Platform {
namespace {

// Not FUTEX_PRIVATE: sleepers and wakers are in different processes.
long Futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value,
           const timespec* timeout) {
    return ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), operation, value,
                     timeout, nullptr, 0);
}

}  // namespace

bool SharedEventState::Initialise(bool manual, bool initiallySignalled) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return false;
    }
    const bool ready = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                       pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                       pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!ready) {
        return false;
    }
    manualReset = manual ? 1 : 0;
    signalled.store(initiallySignalled ? 1 : 0);
    sequence.store(0);
    ticket.store(0);
    // Stored last: when the mutex setup fails, zero-filled memory still fails LooksValid.
    magic = kMagic;
    return true;
}

bool SharedEventState::Lock() {
    const int result = pthread_mutex_lock(&mutex);
    // The lock is already held here; unlocking before the mutex is marked consistent would make it
    // unusable for good.
    if (result == EOWNERDEAD) {
        // The state is two words that every writer leaves consistent; take it as it is.
        return pthread_mutex_consistent(&mutex) == 0;
    }
    return result == 0;
}

void SharedEventState::Unlock() {
    pthread_mutex_unlock(&mutex);
}

void SharedEventState::WakeAll() {
    sequence.fetch_add(1);
    Futex(sequence, FUTEX_WAKE, INT_MAX, nullptr);
}

void SharedEventState::SleepWhile(
    std::uint32_t seen, std::optional<std::chrono::steady_clock::time_point> deadline) const {
    timespec relative{};
    const timespec* timeout = nullptr;
    if (deadline) {
        // FUTEX_WAIT takes a relative time and rejects a negative one, so a past deadline becomes
        // zero.
        const auto left = std::max(*deadline - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // 1500 ms left become 1 s and 500000000 ns.
        relative.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        relative.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        timeout = &relative;
    }
    // May return early, as when a signal handler runs; the result is dropped because Wait tests
    // everything again.
    Futex(sequence, FUTEX_WAIT, seen, timeout);
}

}  // namespace Vorn::Platform
