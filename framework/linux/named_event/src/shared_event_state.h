#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace Vorn::Platform {

// The part of a named event that lives in shared memory. The robust mutex orders the state changes
// of all writers; a writer that dies holding it only hands the next one EOWNERDEAD. Waiters sleep
// on the sequence word with a futex rather than on a process-shared condition variable: a waiter
// killed inside pthread_cond_wait can leave such a condition variable blocking later signallers,
// while a futex keeps no record of its sleepers.
struct SharedEventState {
    static constexpr std::uint32_t kMagic = 0x564e4556;  // "VNEV"

    std::uint32_t magic;
    std::uint32_t manualReset;
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> signalled;
    std::atomic<std::uint32_t> sequence;  // changes with every Set and every wake-up request
    // The start's place among the first starts of other accounts (see start_order.h); 0 until
    // its publisher has numbered it.
    std::atomic<std::uint64_t> ticket;

    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    // Prepares fresh, zero-filled memory.
    bool Initialise(bool manual, bool initiallySignalled);
    bool LooksValid() const { return magic == kMagic; }

    // Locks the mutex, repairing it after a holder died; false when it cannot be used.
    bool Lock();
    void Unlock();

    // Makes sleepers re-check; bumps the sequence first so that none misses the change.
    void WakeAll();
    // Sleeps while the sequence still reads `seen`, at most until the deadline.
    void SleepWhile(std::uint32_t seen,
                    std::optional<std::chrono::steady_clock::time_point> deadline) const;
};

}  // namespace Vorn::Platform
