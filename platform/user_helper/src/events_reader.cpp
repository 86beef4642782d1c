#include "events_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"
#include "vorn/user_helper/helper_channel.h"

namespace Vorn {
namespace UserHelpers {

namespace {

// What is left of a message once its first bytes came: a helper that stops halfway is let go of.
constexpr std::chrono::seconds kRestOfMessage{2};
// How long what a helper let go of had said is read, in all.
constexpr std::chrono::milliseconds kDrainLimit{200};

}  // namespace

EventsReader::EventsReader(std::string threadName, Handler handler, BrokenHandler broken)
    : threadName_(std::move(threadName)), handler_(std::move(handler)), broken_(std::move(broken)) {
    wakeFd_ = OpenWakeDescriptor("a helper's events reader");
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        close(wakeFd_);
        throw;
    }
}

EventsReader::~EventsReader() {
    Close();
}

void EventsReader::Serve(int channel, std::uint64_t helper, uid_t user) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_.channel >= 0) {
            close(next_.channel);  // never taken: the thread never polled it
        }
        next_ = Link{channel, helper, user};
        dropped_ = true;  // the one it reads, if any, is an older helper's
    }
    Wake();
}

void EventsReader::Drop(std::uint64_t helper) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_.helper == helper && next_.channel >= 0) {
            next_.drainOnly = true;  // not taken yet: what it holds is read, nothing more
        }
        if (reading_ != helper) {
            return;
        }
        dropped_ = true;
    }
    Wake();
}

void EventsReader::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (next_.channel >= 0) {
        close(next_.channel);
        next_ = Link{};
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

void EventsReader::Wake() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    changed_.notify_all();
}

bool EventsReader::NextLink(Link& link) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closing_ || next_.channel >= 0; });
    if (closing_) {
        return false;
    }
    link = next_;
    next_ = Link{};
    reading_ = link.helper;
    dropped_ = false;
    return true;
}

bool EventsReader::StillServes(std::uint64_t helper) {
    std::lock_guard<std::mutex> lock(mutex_);
    return !closing_ && !dropped_ && reading_ == helper;
}

// Hands one message of the link's to the handler; what the handler throws is logged.
void EventsReader::Handle(const Link& link, std::string message) {
    try {
        handler_(link.helper, link.user, std::move(message));
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::UserHelpers::EventsReader", LogError)
            << "an event of helper " << link.helper << " failed: " << error.what();
    }
}

// Reads one message that has begun to come, by `deadline`; false when none could be. A helper
// whose message breaks the framing, or stops halfway, is told to the broken handler: what it
// tells is no longer heard.
bool EventsReader::ReadOne(const Link& link, std::string& message, ChannelDeadline deadline) {
    const ChannelResult got = ReceiveHelperMessage(link.channel, message, deadline, kLargestEvent);
    if (got != ChannelResult::Done && got != ChannelResult::Closed) {
        VORN_HOOK_LOG("Vorn::UserHelpers::EventsReader", LogFailure)
            << "the events of helper " << link.helper
            << " are no longer read: " << ChannelResultText(got);
        if (broken_) {
            broken_(link.helper);
        }
    }
    return got == ChannelResult::Done;
}

// Reads the link's messages until its helper goes, breaks the framing, or is let go of.
void EventsReader::Read(const Link& link) {
    while (!link.drainOnly && StillServes(link.helper)) {
        pollfd fds[2] = {{link.channel, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
            continue;  // looked at again above
        }
        if (fds[0].revents == 0) {
            continue;
        }
        std::string message;
        if (!ReadOne(link, message, std::chrono::steady_clock::now() + kRestOfMessage)) {
            return;
        }
        Handle(link, std::move(message));
    }
    Drain(link);
}

// What a helper let go of had said already, often why it ended: the messages waiting in the
// channel, at most kMostDrained of them and for kDrainLimit in all, without waiting for more, and
// not once the reader closes or the next helper's channel waits.
void EventsReader::Drain(const Link& link) {
    const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
    for (int read = 0; read < kMostDrained && !ClosingOrNext(); ++read) {
        pollfd waiting{link.channel, POLLIN, 0};
        std::string message;
        if (poll(&waiting, 1, 0) != 1 || (waiting.revents & POLLIN) == 0 ||
            std::chrono::steady_clock::now() >= deadline || !ReadOne(link, message, deadline)) {
            return;
        }
        Handle(link, std::move(message));
    }
}

bool EventsReader::ClosingOrNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_ || (next_.channel >= 0 && !next_.drainOnly);
}

void EventsReader::Run() {
    SetCurrentThreadName(threadName_);
    Link link;
    while (NextLink(link)) {
        try {
            Read(link);
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::UserHelpers::EventsReader", LogError)
                << "the events of helper " << link.helper
                << " are no longer read: " << error.what();
        }
        close(link.channel);
        std::lock_guard<std::mutex> lock(mutex_);
        reading_ = 0;
    }
}

}  // namespace UserHelpers
}  // namespace Vorn
