/*
 * Makes a SQLite connection that meets a lock sleep in short, growing steps and try again until
 * its time is used up. SQLite calls OnBusy before each new try; it measures the wait so far and
 * lets NextBusyPause choose the next sleep or end the wait.
 */
#include "busy_wait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace Vorn::Registry {

std::optional<std::chrono::microseconds> NextBusyPause(std::chrono::microseconds waited,
                                                       std::chrono::microseconds limit) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    if (waited >= limit) {
        return std::nullopt;
    }
    // Ever longer pauses for a lock that stays taken, so that a long wait costs few wake-ups.
    const microseconds pause = waited < milliseconds(5)     ? microseconds(100)
                               : waited < milliseconds(100) ? microseconds(milliseconds(1))
                                                            : microseconds(milliseconds(10));
    // Cut to the time left, so that no sleep is planned past the limit: 9995 ms into a wait of
    // 10000 ms the pause is 5 ms, not 10.
    return std::min(pause, limit - waited);
}

void BusyWait::Install(sqlite3* db) {
    sqlite3_busy_handler(db, &BusyWait::OnBusy, this);
}

int BusyWait::OnBusy(void* self, int attempts) {
    auto& wait = *static_cast<BusyWait*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts from 0 again for each new wait, so the clock restarts here; otherwise time
    // since an earlier wait would count against this one.
    if (attempts == 0) {
        wait.waitStart_ = now;
    }
    const auto pause =
        NextBusyPause(std::chrono::duration_cast<std::chrono::microseconds>(now - wait.waitStart_),
                      std::chrono::duration_cast<std::chrono::microseconds>(kBusyLimit));
    if (!pause) {
        // Zero makes SQLite stop trying and report SQLITE_BUSY to the caller.
        return 0;
    }
    std::this_thread::sleep_for(*pause);
    return 1;
}

}  // namespace Vorn::Registry
