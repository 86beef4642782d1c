#include "rpc/record_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "rpc/node_record.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/wake_descriptor.h"

namespace Vorn {
namespace Rpc {
namespace {

int OpenProcess(std::int32_t pid) {
    return pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)) : -1;
}

// Whole milliseconds left until the deadline, rounded up so that the wait never ends early.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return milliseconds > 0x7fffffff ? 0x7fffffff : static_cast<int>(milliseconds);
}

// Without its descriptor the watch still works, polling at the interval: Wake is then only seen
// when the interval runs out.
int OpenSignal() {
    try {
        return OpenWakeDescriptor("discovery's record watch");
    } catch (const SystemException& error) {
        VORN_HOOK_LOG("Vorn::Rpc::RecordWatch", LogError)
            << error.Message() << "; discovery polls at its interval alone";
        return -1;
    }
}

}  // namespace

RecordWatch::RecordWatch() : signal_(OpenSignal()) {
    for (const auto& files : NodeRecordStoreFiles()) {
        if (files.empty()) {
            storeUnwatchable_ = true;
            continue;
        }
        // The store's own file is made, replaced or removed as a whole too; a journal or log
        // beside it counts only when written, since readers may make and remove it.
        stores_.AddFile(files.front(), FileChangeWatch::Written | FileChangeWatch::Made |
                                           FileChangeWatch::Removed);
        for (std::size_t index = 1; index < files.size(); ++index) {
            stores_.AddFile(files[index], FileChangeWatch::Written);
        }
    }
}

RecordWatch::~RecordWatch() {
    for (auto& process : processes_) {
        CloseProcess(process.second);
    }
    if (signal_ >= 0) {
        close(signal_);
    }
}

void RecordWatch::CloseProcess(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

void RecordWatch::Follow(const std::set<std::int32_t>& servingProcesses, bool staleRecordSeen) {
    {
        std::lock_guard<std::mutex> hold(followLock_);
        followed_ = servingProcesses;
        staleRecordSeen_ = staleRecordSeen;
        refollow_ = true;
    }
    Signal();
}

void RecordWatch::Wake() {
    {
        std::lock_guard<std::mutex> hold(followLock_);
        woken_ = true;
    }
    Signal();
}

void RecordWatch::Signal() {
    const std::uint64_t one = 1;
    (void)!write(signal_, &one, sizeof one);
}

bool RecordWatch::ApplyFollowed() {
    std::set<std::int32_t> followed;
    bool timed = storeUnwatchable_ || !stores_.Complete() || signal_ < 0;
    {
        std::lock_guard<std::mutex> hold(followLock_);
        followed = followed_;
        timed = timed || staleRecordSeen_;
        refollow_ = false;
    }
    for (auto process = processes_.begin(); process != processes_.end();) {
        if (followed.count(process->first) == 0) {
            CloseProcess(process->second);
            process = processes_.erase(process);
        } else {
            ++process;
        }
    }
    for (std::int32_t pid : followed) {
        const auto known = processes_.find(pid);
        const int descriptor =
            known != processes_.end() ? known->second : processes_[pid] = OpenProcess(pid);
        // Ended, or its end cannot be seen: only looking again tells when its record changes.
        timed = timed || descriptor < 0;
    }
    return timed;
}

bool RecordWatch::Wait(std::chrono::nanoseconds interval) {
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = lookAgain_.Bound(now + interval);
    const auto backstop = lookAgain_.Bound(
        interval >= std::chrono::hours(1) ? now + interval : now + interval * kBackstopIntervals);
    for (;;) {
        switch (WaitOnce(deadline, backstop)) {
            case Outcome::Due:
                lookAgain_.TakeDue(std::chrono::steady_clock::now());
                return true;
            case Outcome::Woken:
                return false;
            case Outcome::Refollow:
                break;  // wait anew on what the last Follow named, within the same interval
        }
    }
}

// Waits on what ApplyFollowed leaves open until something that makes a poll due.
RecordWatch::Outcome RecordWatch::WaitOnce(std::chrono::steady_clock::time_point deadline,
                                           std::chrono::steady_clock::time_point backstop) {
    const bool timed = ApplyFollowed();
    std::vector<pollfd> waited = {{signal_, POLLIN, 0}, {stores_.Descriptor(), POLLIN, 0}};
    std::vector<int*> processes;
    for (auto& process : processes_) {
        if (process.second >= 0) {
            waited.push_back({process.second, POLLIN, 0});
            processes.push_back(&process.second);
        }
    }
    for (;;) {
        const int ready =
            poll(waited.data(), waited.size(), MillisecondsUntil(timed ? deadline : backstop));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            // Nothing can be waited on: fall back to the interval alone.
            poll(nullptr, 0, MillisecondsUntil(deadline));
            return Outcome::Due;
        }
        if (ready == 0) {
            return Outcome::Due;  // the interval ran out
        }
        bool due = false;
        if (waited[1].revents != 0) {
            if (stores_.TakeChanges()) {
                lookAgain_.WriteSeen(std::chrono::steady_clock::now());
                due = true;
            }
            waited[1].fd = stores_.Descriptor();
        }
        for (std::size_t index = 0; index < processes.size(); ++index) {
            if (waited[index + 2].revents != 0) {
                CloseProcess(*processes[index]);  // it ended: its record no longer counts
                waited[index + 2].fd = -1;
                due = true;
            }
        }
        if (waited[0].revents != 0) {
            std::uint64_t count = 0;
            (void)!read(signal_, &count, sizeof count);
            std::lock_guard<std::mutex> hold(followLock_);
            if (woken_) {
                woken_ = false;
                return Outcome::Woken;
            }
            if (refollow_ && !due) {
                return Outcome::Refollow;
            }
        }
        if (due) {
            return Outcome::Due;
        }
    }
}

}  // namespace Rpc
}  // namespace Vorn
