#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/process/session_user.h"
#include "vorn/user_helper/helper_channel.h"

namespace Vorn {
namespace Processes {
class ProcessLauncher;
}  // namespace Processes

namespace UserHelpers {

class EventsReader;

// A program of ours that does, as the desktop's user, what a program running as root must not do
// itself (speak to the user's display or sound server, which the user controls). This object
// starts it as the user's programs are started (Processes::ProcessLauncher: the user's ids and
// environment, descriptors 0 to 2 on /dev/null, a session of its own; no scope of its own, so
// that it stays in this program's unit and ends with it) with one end of a socket pair as its
// request channel (Processes::kProgramChannel) and, where it tells of its own accord, another as
// its events channel (Processes::kProgramEvents); it asks it with a bound on every wait, and
// ends it:
//  - when a request comes for another user (or the same user's other session);
//  - when another account, or another session, has the desktop now: a thread watches the
//    desktop's owner while a helper runs (always, for a helper that follows the desktop), and a
//    request that waits for its answer looks too, so that nothing of the last user's still in
//    flight holds the next user's work;
//  - when it does not answer in time or breaks the framing (the next request starts a new one);
//  - at Stop, and at Close, after which none starts again (the program stops).
// A helper that ends by itself is logged and replaced at the next request; one that follows the
// desktop is started again after a pause that grows while it keeps ending (0.5 s doubling to
// 30 s), and its ends are logged once per run of them.
//
// Messages (helper_channel.h): a request is a letter and its arguments; each gets one answer, '1'
// (done) or '0' (failed), then a text: the value asked for, or why it failed (for the log). An
// event is a letter and its text; 'l' is a line for the program's log ('0' to '3', the level,
// then the text), which this object writes, escaped and cut (HelperTextForLog), and at most
// kLoggedLinesPerMinute of them a minute.
class UserHelper {
public:
    // Whose the desktop is now, cheaply (no environment is read); nothing when nobody's or not
    // known.
    using OwnerLookup = std::function<std::optional<Processes::DesktopOwner>()>;
    // An event of a helper, with the helper that sent it and its user.
    struct Event {
        std::uint64_t helper = 0;
        uid_t user = 0;
        char kind = 0;
        std::string text;
    };
    using EventHandler = std::function<void(const Event&)>;
    // The first request each new helper gets, before any other (empty: none).
    using Greeting = std::function<std::string()>;

    struct Options {
        std::string name;  // for the log: "sound helper", "desktop helper"
        std::vector<std::string> argv;
        OwnerLookup desktopOwner;  // by default Processes::CurrentDesktopOwner
        // By default Processes::CurrentSessionUser: the user a following helper is started for.
        Processes::SessionUserLookup sessionUser;
        std::chrono::milliseconds watchInterval{1000};
        std::string watchThread = "HelperUserWatch";
        // The helper gets an events channel, read on a thread of this object's ("HelperEvents"
        // unless named), for its log lines and, with a handler, its other events: the handler
        // runs there, and must not wait for the helper.
        bool tellsEvents = false;
        EventHandler onEvent;
        std::string eventsThread = "HelperEvents";
        Greeting greeting;
        std::chrono::milliseconds greetingWait{2000};
        // The largest request this program sends; answers and events stay within
        // kLargestHelperMessage.
        std::size_t largestRequest = kLargestHelperMessage;
        // How long an ended helper may take to put back what it changed (it is asked with
        // SIGTERM first, and killed then); 0: killed at once.
        std::chrono::milliseconds endGrace{0};
    };

    struct Answer {
        bool done = false;
        std::string text;          // the value asked for, or why it failed (ready for the log)
        std::uint64_t helper = 0;  // which helper answered
    };

    static constexpr int kLoggedLinesPerMinute = 20;

    explicit UserHelper(Options options);
    // Close.
    ~UserHelper();
    UserHelper(const UserHelper&) = delete;
    UserHelper& operator=(const UserHelper&) = delete;

    // Sends `request` to the helper of `user`, started first when none runs for the user (the
    // last user's ended), and waits at most `wait` for the answer. With `helper` (an Answer's),
    // only that helper is asked: nothing (no new one started) when it is gone. Nothing (logged)
    // when the helper cannot be started, or goes or does not answer in time: it is ended then;
    // also after Close.
    std::optional<Answer> Ask(const Processes::SessionUser& user, const std::string& request,
                              std::chrono::milliseconds wait, std::uint64_t helper = 0);
    // The same for the desktop's user of now, the running helper's when it serves that user's
    // session. With `onlyFor`, refused (logged) unless the desktop is still that account's; with
    // `helper`, only that helper is asked, as by Ask.
    std::optional<Answer> AskForDesktop(const std::string& request, std::chrono::milliseconds wait,
                                        std::optional<uid_t> onlyFor = std::nullopt,
                                        std::uint64_t helper = 0);
    // Only a helper that runs for the desktop's user (account and session) is asked; none is
    // started.
    std::optional<Answer> AskRunning(const std::string& request, std::chrono::milliseconds wait);

    // A following helper: from now on one runs for the desktop's user whenever there is one.
    void Follow();
    // Ends the helper without waiting for anything of it, also one a request waits for (that
    // request fails at once), and the watch; a helper a request is starting meanwhile is ended as
    // soon as it runs (the stop waits for that start, within the launcher's bound). A later
    // request starts a new one (Follow again to follow). The process id of the helper ended, 0
    // when none ran.
    pid_t Stop();
    // Stop, for good: no helper starts again, and every request is refused at once.
    void Close();
    // Close for every UserHelper of the program, first at its stop: no request to a helper, and
    // no wait for one, then holds up any other part's stop.
    static void CloseAll();
    // Waits at most `limit` until the helpers this object ended are gone (those given a grace
    // put back what they changed meanwhile); true when none is left. For the very end of the
    // program's stop, whose own end would kill them.
    bool AwaitEnds(std::chrono::milliseconds limit);

private:
    std::optional<Answer> AskLocked(const Processes::SessionUser& user, const std::string& request,
                                    std::chrono::milliseconds wait, std::uint64_t helper);
    bool OpenChannels(int (&request)[2], int (&events)[2]) const;
    bool StartFor(const Processes::SessionUser& user, std::uint64_t stops, int& channel,
                  std::uint64_t& generation);
    void ServeEvents(int channel, std::uint64_t generation, uid_t user);
    bool Greet(int channel, std::uint64_t generation, uid_t user);
    std::optional<Answer> Exchange(int channel, std::uint64_t generation, uid_t user,
                                   const std::string& request, std::chrono::milliseconds wait);
    bool AwaitAnswer(int channel, uid_t user, ChannelDeadline deadline, ChannelResult& result);
    void EndHelper(const std::string& why, LogLevel level);
    void Retire(const std::string& why, LogLevel level = LogInfo);
    bool SettleRetired();
    bool FitsTheChannel(const std::string& request) const;
    void ForgetTheLastOwnersEnds();
    void EndProcess();
    bool Serves(const Processes::SessionUser& user) const;
    LogLevel NoteEndedByItself();
    void NoteFailedStart();
    // The watch: started with a helper (a following one: by Follow), ended by Stop; it ends by
    // itself once no helper runs, unless it follows the desktop.
    void StartWatch(std::uint64_t stops);
    void EndWatch();
    void Watch();
    bool WatchOnce(std::unique_lock<std::mutex>& lock);
    bool Watched() const;
    void StartForDesktop();
    void OnEvent(std::uint64_t helper, uid_t user, std::string message);
    void OnEventsBroken(std::uint64_t helper);
    void LogLine(uid_t user, char level, const std::string& text);

    const Options options_;
    std::mutex requestMutex_;  // one request at a time
    std::mutex stateMutex_;    // the members below; never held while the helper is waited for
    std::unique_ptr<Processes::ProcessLauncher> launcher_;  // made once, then only used
    std::optional<Processes::SessionUser> user_;            // whose helper runs
    pid_t pid_ = 0;
    int channel_ = -1;
    std::shared_ptr<EventsReader> events_;
    std::uint64_t generation_ = 0;  // counts the helpers started
    std::uint64_t stops_ = 0;       // counts the calls of Stop
    bool closed_ = false;
    bool following_ = false;
    // Why the running helper was let go of (killed, its channel shut down) while a request may
    // still use its channel; empty when it was not.
    std::string retiredFor_;
    LogLevel retiredLevel_ = LogInfo;  // how that is logged
    std::chrono::steady_clock::time_point startedAt_;
    // Helpers that end by themselves are started again after this pause, from the end on.
    std::chrono::milliseconds restartPause_{0};
    std::chrono::steady_clock::time_point nextStart_;
    bool endsLogged_ = false;  // the ends of this run of them were logged
    // The desktop's owner the watch saw last (someone, not nobody).
    std::optional<Processes::DesktopOwner> lastOwner_;

    std::mutex watchMutex_;  // the watch's thread: started and joined under it, before stateMutex_
    std::thread watch_;
    std::condition_variable watchWake_;  // with stateMutex_
    bool watchEnding_ = false;           // under stateMutex_
    bool watchRunning_ = false;          // under stateMutex_

    std::mutex logMutex_;
    std::chrono::steady_clock::time_point logMinute_;
    int loggedLines_ = 0;
};

}  // namespace UserHelpers
}  // namespace Vorn
