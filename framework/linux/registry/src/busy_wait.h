#pragma once

#include <chrono>
#include <optional>

struct sqlite3;

namespace Vorn::Registry {

// How long a connection keeps trying while another connection holds the hive's write lock.
constexpr std::chrono::milliseconds kBusyLimit{10000};

// The pause before the next try, `waited` into a wait; none once the wait has reached `limit`.
// Short at first: another writer of the hive, often a thread of the same process, holds the lock
// for a millisecond or two, and SQLite's own wait would sleep 1, 2, then 5 ms past its release.
std::optional<std::chrono::microseconds> NextBusyPause(std::chrono::microseconds waited,
                                                       std::chrono::microseconds limit);

// The wait of one connection, installed as its busy handler. Lives as long as the connection.
class BusyWait {
public:
    void Install(sqlite3* db);

private:
    static int OnBusy(void* self, int attempts);
    std::chrono::steady_clock::time_point waitStart_;
};

}  // namespace Vorn::Registry
