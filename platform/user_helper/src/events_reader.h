#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Vorn {
namespace UserHelpers {

// Reads what the running helper tells of its own accord, on a thread of its own that lives from
// the first helper to Close: one helper's events channel at a time, each message (at most
// kLargestEvent bytes) handed to the handler with the helper's number and user; once a helper is
// let go of, what it had said already is still read. The thread alone closes a channel it was
// given, so that no descriptor it polls is closed under it.
class EventsReader {
public:
    static constexpr std::size_t kLargestEvent = 4096;
    // What a helper let go of had said already is still read, up to this many messages.
    static constexpr int kMostDrained = 64;
    using Handler = std::function<void(std::uint64_t helper, uid_t user, std::string message)>;
    // Told of a helper whose messages broke the channel's framing; called on the reader's thread.
    using BrokenHandler = std::function<void(std::uint64_t helper)>;

    // Throws when its wake descriptor cannot be made or its thread cannot start.
    EventsReader(std::string threadName, Handler handler, BrokenHandler broken = {});
    // Close.
    ~EventsReader();
    EventsReader(const EventsReader&) = delete;
    EventsReader& operator=(const EventsReader&) = delete;

    // Reads `channel` (which it owns from now on) for the helper `helper` of `user`, in place of
    // the one it read.
    void Serve(int channel, std::uint64_t helper, uid_t user);
    // Stops reading the channel of `helper`, when that is the one it reads.
    void Drop(std::uint64_t helper);
    // Ends the thread; what it reads is closed.
    void Close();

private:
    struct Link {
        int channel = -1;
        std::uint64_t helper = 0;
        uid_t user = 0;
        bool drainOnly = false;  // let go of before it was read
    };
    void Run();
    bool NextLink(Link& link);
    void Read(const Link& link);
    bool ReadOne(const Link& link, std::string& message,
                 std::chrono::steady_clock::time_point deadline);
    bool ClosingOrNext();
    void Handle(const Link& link, std::string message);
    void Drain(const Link& link);
    bool StillServes(std::uint64_t helper);
    void Wake();

    const std::string threadName_;
    const Handler handler_;
    const BrokenHandler broken_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Link next_;                  // given, not taken yet
    std::uint64_t reading_ = 0;  // the helper whose channel the thread reads
    bool dropped_ = false;       // the one it reads is to be let go of
    bool closing_ = false;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace UserHelpers
}  // namespace Vorn
