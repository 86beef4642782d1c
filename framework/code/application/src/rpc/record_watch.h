#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "vorn/registry/look_again_after_write.h"
#include "vorn/system/file_change_watch.h"

namespace Vorn {
namespace Rpc {

// What discovery waits for between two polls, instead of polling while nothing happens: a write
// to a store that holds node records, or the end of a process that serves a record found. Where
// neither tells a change, the poll interval still bounds the wait: a store that cannot be
// watched, a record whose process does not run (a process may take up that id later without any
// write), a serving process whose end cannot be watched or that ended while its record still
// reads as valid (a zombie).
// One thread waits; Follow and Wake may come from any thread.
class RecordWatch {
public:
    RecordWatch();
    ~RecordWatch();
    RecordWatch(const RecordWatch&) = delete;
    RecordWatch& operator=(const RecordWatch&) = delete;

    // What the poll that just ran found: the processes that serve its records, and whether a
    // record it read could become valid without any event. A Wait under way waits on that from
    // then on.
    void Follow(const std::set<std::int32_t>& servingProcesses, bool staleRecordSeen);
    // True when a poll is due: something may have changed, or the interval ran out where it
    // applies; where the events alone are waited on, a poll is still due after
    // kBackstopIntervals intervals. False when woken by Wake.
    bool Wait(std::chrono::nanoseconds interval);
    // Ends a Wait at once, or the next one.
    void Wake();

private:
    enum class Outcome { Due, Woken, Refollow };

    // A change whose event was missed is then seen a minute late at the 5 s interval instead of
    // never; 10 idle seconds stay quiet.
    static constexpr int kBackstopIntervals = 12;

    Outcome WaitOnce(std::chrono::steady_clock::time_point deadline,
                     std::chrono::steady_clock::time_point backstop);
    void Signal();
    // Opens and closes the process descriptors as the last Follow asked; true when the wait has
    // to be bounded by the interval.
    bool ApplyFollowed();
    void CloseProcess(int& descriptor);

    std::mutex followLock_;
    std::set<std::int32_t> followed_;
    bool staleRecordSeen_ = false;
    bool refollow_ = false;
    bool woken_ = false;

    // Touched by the waiting thread alone. Descriptors of the processes followed; -1 for one
    // that ended or cannot be followed.
    std::map<std::int32_t, int> processes_;
    FileChangeWatch stores_;
    bool storeUnwatchable_ = false;
    // A store was written: the poll it made due may run before the write's commit shows, so one
    // more poll is owed.
    Registry::LookAgainAfterWrite lookAgain_;
    int signal_ = -1;  // an eventfd that Follow and Wake write
};

}  // namespace Rpc
}  // namespace Vorn
