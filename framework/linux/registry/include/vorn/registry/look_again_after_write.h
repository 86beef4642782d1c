#pragma once

#include <chrono>
#include <optional>

namespace Vorn::Registry {

// A commit to a hive in write-ahead log mode shows to readers only once its writer has updated
// the log's index, in shared memory, after its last write to the log; that update makes no file
// event. A reader woken by a write to the hive's files may thus look before the commit shows,
// and then nothing wakes it again. So one more look is owed a moment after a write was seen.
// Used by the thread that waits and looks.
class LookAgainAfterWrite {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDelay{100};

    // A write to the hive's files was seen at `now`: one more look is owed kDelay later, and a
    // look owed earlier moves there.
    void WriteSeen(Clock::time_point now) { due_ = now + kDelay; }
    // `deadline`, or the time of the owed look when that comes first.
    Clock::time_point Bound(Clock::time_point deadline) const;
    // Whether the owed look has come at `now`; it is then no longer owed.
    bool TakeDue(Clock::time_point now);
    // For poll: the milliseconds from `now` to the owed look, rounded up so that the wait never
    // ends early; -1 (no limit) when no look is owed.
    int PollTimeout(Clock::time_point now) const;

private:
    std::optional<Clock::time_point> due_;
};

}  // namespace Vorn::Registry
