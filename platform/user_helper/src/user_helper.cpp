#include "vorn/user_helper/user_helper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "events_reader.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/process_launcher.h"
#include "vorn/thread/thread_name.h"
#include "vorn/user_helper/helper_text.h"

namespace Vorn {
namespace UserHelpers {

namespace {

constexpr const char* kLog = "Vorn::UserHelpers::UserHelper";
using Clock = std::chrono::steady_clock;

// A following helper that keeps ending is started again after a pause that grows from the first
// to the longest; one that ran this long counts as one that works.
constexpr std::chrono::milliseconds kFirstRestartPause{500};
constexpr std::chrono::milliseconds kLongestRestartPause{30000};
constexpr std::chrono::seconds kSteadyRun{60};
// How often a request waiting for its answer looks whether the desktop is still its user's.
constexpr std::chrono::milliseconds kDesktopLook{100};
// A helper's start waits for nothing of the user's (it runs in "/"): this bounds the fork alone.
constexpr std::chrono::milliseconds kHelperStartLimit{2000};

std::mutex registryMutex;

std::set<UserHelper*>& Registry() {
    static std::set<UserHelper*> helpers;
    return helpers;
}

// The launcher of an object's helpers. No scope of their own: a helper stays in this program's
// unit and ends with it; and what it started in its session ends with it, however it ends (the
// user's code may run in it).
std::unique_ptr<Processes::ProcessLauncher> MakeLauncher() {
    auto launcher = std::make_unique<Processes::ProcessLauncher>(nullptr, kHelperStartLimit);
    launcher->EndGroupsWithPrograms();
    return launcher;
}

UserHelper::Options WithDefaults(UserHelper::Options options) {
    if (!options.desktopOwner) {
        options.desktopOwner = Processes::CurrentDesktopOwner;
    }
    if (!options.sessionUser) {
        options.sessionUser = Processes::CurrentSessionUser;
    }
    return options;
}

bool SameOwner(const Processes::SessionUser& user, const Processes::DesktopOwner& owner) {
    return user.uid == owner.uid && user.session == owner.session;
}

void CloseEnd(int& end) {
    if (end >= 0) {
        close(end);
        end = -1;
    }
}

void CloseEnds(int (&ends)[2]) {
    for (int& end : ends) {
        CloseEnd(end);
    }
}

}  // namespace

UserHelper::UserHelper(Options options) : options_(WithDefaults(std::move(options))) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry().insert(this);
}

UserHelper::~UserHelper() {
    Close();
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry().erase(this);
}

void UserHelper::CloseAll() {
    // Held throughout: a helper object that goes meanwhile waits here before it is freed.
    std::lock_guard<std::mutex> lock(registryMutex);
    for (UserHelper* helper : Registry()) {
        helper->Close();
    }
}

bool UserHelper::Serves(const Processes::SessionUser& user) const {
    return user_ && user_->uid == user.uid && user_->session == user.session &&
           user_->environment == user.environment;
}

std::optional<UserHelper::Answer> UserHelper::Ask(const Processes::SessionUser& user,
                                                  const std::string& request,
                                                  std::chrono::milliseconds wait,
                                                  std::uint64_t helper) {
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    return AskLocked(user, request, wait, helper);
}

// Called with requestMutex_ held.
std::optional<UserHelper::Answer> UserHelper::AskLocked(const Processes::SessionUser& user,
                                                        const std::string& request,
                                                        std::chrono::milliseconds wait,
                                                        std::uint64_t helper) {
    if (!FitsTheChannel(request)) {
        return std::nullopt;
    }
    int channel = -1;
    std::uint64_t generation = 0;
    std::uint64_t stops = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (closed_) {
            VORN_HOOK_LOG(kLog, LogInfo)
                << "the " << options_.name << " is not asked: it is closed";
            return std::nullopt;
        }
        SettleRetired();
        if (pid_ != 0 && !launcher_->IsRunning(pid_)) {
            EndHelper("it had ended by itself", NoteEndedByItself());
        }
        if (helper != 0 && (helper != generation_ || pid_ == 0)) {
            return std::nullopt;  // what the caller opened in that helper went with it
        }
        if (pid_ != 0 && !Serves(user)) {
            EndHelper("the desktop's user is now " + user.name, LogInfo);
        }
        if (!launcher_) {
            launcher_ = MakeLauncher();
        }
        channel = channel_;
        generation = generation_;
        stops = stops_;
    }
    // A start waits for the helper to run (within the launcher's bound) with no lock held that
    // Stop or Running take.
    if (channel < 0) {
        if (!StartFor(user, stops, channel, generation)) {
            return std::nullopt;
        }
        StartWatch(stops);
        if (!Greet(channel, generation, user.uid)) {
            return std::nullopt;
        }
    }
    return Exchange(channel, generation, user.uid, request, wait);
}

std::optional<UserHelper::Answer> UserHelper::AskForDesktop(const std::string& request,
                                                            std::chrono::milliseconds wait,
                                                            std::optional<uid_t> onlyFor,
                                                            std::uint64_t helper) {
    const auto owner = options_.desktopOwner();
    if (!owner) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "the " << options_.name << " is not asked: nobody has the desktop";
        return std::nullopt;
    }
    if (onlyFor && *onlyFor != owner->uid) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "the " << options_.name << " is not asked for account " << *onlyFor
            << ": the desktop is account " << owner->uid << "'s now";
        return std::nullopt;
    }
    std::optional<Processes::SessionUser> user;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (pid_ != 0 && retiredFor_.empty() && user_ && SameOwner(*user_, *owner)) {
            user = user_;
        }
    }
    if (!user) {
        user = options_.sessionUser();
        if (!user || !SameOwner(*user, *owner)) {
            VORN_HOOK_LOG(kLog, LogFailure)
                << "the " << options_.name << " is not asked: the desktop changed hands meanwhile";
            return std::nullopt;
        }
    }
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    // A request waits here behind another, which a stalled display may hold for its whole wait:
    // the desktop is looked at once more, so that nothing asked for the last user reaches the
    // next one's helper, nor starts one for the last user again.
    const auto now = options_.desktopOwner();
    if (!now || now->uid != owner->uid || now->session != owner->session) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "the " << options_.name << " is not asked for account " << owner->uid
            << ": the desktop changed hands while the request waited";
        return std::nullopt;
    }
    return AskLocked(*user, request, wait, helper);
}

std::optional<UserHelper::Answer> UserHelper::AskRunning(const std::string& request,
                                                         std::chrono::milliseconds wait) {
    if (!FitsTheChannel(request)) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    int channel = -1;
    std::uint64_t generation = 0;
    std::optional<Processes::SessionUser> user;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (closed_ || pid_ == 0 || !retiredFor_.empty() || !launcher_->IsRunning(pid_)) {
            return std::nullopt;
        }
        channel = channel_;
        generation = generation_;
        user = user_;
    }
    const auto owner = options_.desktopOwner();
    if (!owner || !SameOwner(*user, *owner)) {
        return std::nullopt;  // the watch ends that helper
    }
    return Exchange(channel, generation, user->uid, request, wait);
}

// A request above the channel's bound is refused before any helper is asked (or started): sent,
// it would break the channel and end a helper that did nothing wrong.
bool UserHelper::FitsTheChannel(const std::string& request) const {
    if (request.size() <= options_.largestRequest) {
        return true;
    }
    VORN_HOOK_LOG(kLog, LogFailure)
        << "a request of " << request.size() << " bytes is not sent to the " << options_.name
        << ": it is above its channel's bound";
    return false;
}

// The helper's ends of its channels: the request channel's and, where it tells events, the
// events channel's; the program keeps the other ends.
bool UserHelper::OpenChannels(int (&request)[2], int (&events)[2]) const {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) == 0 &&
        (!(options_.tellsEvents || options_.onEvent) ||
         socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, events) == 0)) {
        return true;
    }
    VORN_HOOK_LOG(kLog, LogFailure)
        << "no " << options_.name << ": no channel: " << SystemErrorMessage(errno);
    CloseEnds(request);
    CloseEnds(events);
    return false;
}

// Called with requestMutex_ held and no helper running. `stops` is the count of stops the
// request began under: a stop that comes while the helper starts ends it at once.
bool UserHelper::StartFor(const Processes::SessionUser& user, std::uint64_t stops, int& channel,
                          std::uint64_t& generation) {
    int request[2] = {-1, -1};
    int events[2] = {-1, -1};
    if (!OpenChannels(request, events)) {
        return false;
    }
    // In "/": no folder of the user's can hold the start.
    const pid_t pid = launcher_->StartAs(user, options_.argv, "/", request[1], events[1]);
    CloseEnd(request[1]);
    CloseEnd(events[1]);
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (pid == 0 || stops_ != stops || closed_) {
        if (pid != 0) {
            launcher_->Kill(pid);
        }
        CloseEnds(request);
        CloseEnds(events);
        VORN_HOOK_LOG(kLog, pid == 0 ? LogFailure : LogInfo)
            << "no " << options_.name << " for " << user.name << ": "
            << (pid == 0
                    ? "\"" + options_.argv.front() + "\" did not start"
                    : "process " + std::to_string(pid) + " is ended as it starts: it was stopped");
        return false;
    }
    pid_ = pid;
    channel_ = channel = request[0];
    user_ = user;
    generation = ++generation_;
    startedAt_ = Clock::now();
    if (events[0] >= 0) {
        ServeEvents(events[0], generation, user.uid);
    }
    return true;
}

// Called with stateMutex_ held. The reader is made with the first helper that tells of its own
// accord, and reads each next one's channel.
void UserHelper::ServeEvents(int channel, std::uint64_t generation, uid_t user) {
    try {
        if (!events_) {
            events_ = std::make_shared<EventsReader>(
                options_.eventsThread,
                [this](std::uint64_t helper, uid_t from, std::string message) {
                    OnEvent(helper, from, std::move(message));
                },
                [this](std::uint64_t helper) { OnEventsBroken(helper); });
        }
        events_->Serve(channel, generation, user);
    } catch (const std::exception& error) {
        close(channel);
        VORN_HOOK_LOG(kLog, LogFailure)
            << "what the " << options_.name << " tells is not read: " << error.what();
    }
}

bool UserHelper::Greet(int channel, std::uint64_t generation, uid_t user) {
    const std::string greeting = options_.greeting ? options_.greeting() : std::string();
    if (greeting.empty()) {
        return true;
    }
    const auto answer = Exchange(channel, generation, user, greeting, options_.greetingWait);
    if (answer && !answer->done) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "the " << options_.name << " refused its first request: " << answer->text;
    }
    return answer.has_value();
}

// Called with requestMutex_ held.
std::optional<UserHelper::Answer> UserHelper::Exchange(int channel, std::uint64_t generation,
                                                       uid_t user, const std::string& request,
                                                       std::chrono::milliseconds wait) {
    const ChannelDeadline deadline = Clock::now() + wait;
    std::string answer;
    ChannelResult result = SendHelperMessage(channel, request, deadline, options_.largestRequest);
    if (result == ChannelResult::Done && AwaitAnswer(channel, user, deadline, result)) {
        result = ReceiveHelperMessage(channel, answer, deadline);
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (result == ChannelResult::Done && !answer.empty() &&
        (answer[0] == '1' || answer[0] == '0')) {
        const bool done = answer[0] == '1';
        return Answer{done, done ? answer.substr(1) : HelperTextForLog(answer.substr(1)),
                      generation};
    }
    // One let go of on purpose failed the request for that reason.
    if (generation == generation_ && pid_ != 0 && !SettleRetired()) {
        EndHelper(result == ChannelResult::Done ? "it gave an answer of no known form"
                                                : ChannelResultText(result),
                  LogFailure);
    }
    return std::nullopt;
}

// Waits for the first byte of the answer, looking every kDesktopLook whether the desktop is
// still the helper's user's: once it is another account's, the helper is let go of at once,
// so that the next user's work waits for nothing of the last one's.
bool UserHelper::AwaitAnswer(int channel, uid_t user, ChannelDeadline deadline,
                             ChannelResult& result) {
    for (;;) {
        const ChannelDeadline slice = std::min(deadline, Clock::now() + kDesktopLook);
        result = AwaitHelperMessage(channel, slice);
        if (result != ChannelResult::TimedOut) {
            return result == ChannelResult::Done;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        const auto owner = options_.desktopOwner();
        if (owner && owner->uid != user) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            Retire("the desktop is account " + std::to_string(owner->uid) + "'s now");
            result = ChannelResult::Closed;
            return false;
        }
    }
}

// Called with stateMutex_ held, for a helper found gone that nobody ended: the next start of a
// following helper waits, the longer the more often it ends soon after its start. How its end is
// logged: the first of a run of ends is a failure, the others details.
LogLevel UserHelper::NoteEndedByItself() {
    const auto now = Clock::now();
    if (restartPause_.count() == 0 || now - startedAt_ >= kSteadyRun) {
        restartPause_ = kFirstRestartPause;
    } else {
        restartPause_ = std::min(restartPause_ * 2, kLongestRestartPause);
    }
    nextStart_ = now + restartPause_;
    const LogLevel level = endsLogged_ ? LogDetail : LogFailure;
    endsLogged_ = true;
    return level;
}

// Called with stateMutex_ held, when the desktop has changed hands: the pause before the next
// start, the run of logged ends and the minute's share of logged lines were earned by the last
// owner's helpers, and hold nothing of the next owner's.
void UserHelper::ForgetTheLastOwnersEnds() {
    restartPause_ = std::chrono::milliseconds(0);
    nextStart_ = Clock::time_point();
    endsLogged_ = false;
    std::lock_guard<std::mutex> lock(logMutex_);
    loggedLines_ = 0;
    logMinute_ = Clock::now();
}

// Called with stateMutex_ held, for a following helper that did not start or answered not its
// first request: the next start waits as after an end of its own.
void UserHelper::NoteFailedStart() {
    if (pid_ != 0 && retiredFor_.empty()) {
        return;  // one runs after all (a request started it meanwhile)
    }
    startedAt_ = Clock::now();
    NoteEndedByItself();
}

// Called with stateMutex_ held.
void UserHelper::EndProcess() {
    if (options_.endGrace.count() > 0) {
        launcher_->End(pid_, options_.endGrace);
    } else {
        launcher_->Kill(pid_);
    }
}

// Called with stateMutex_ held. Ends the helper and shuts its channel down, so that a request
// waiting for it lets go at once; the channel is closed (EndHelper) by the next one to hold the
// request lock, since a request may still be using its descriptor.
void UserHelper::Retire(const std::string& why, LogLevel level) {
    if (pid_ == 0 || !retiredFor_.empty()) {
        return;
    }
    EndProcess();
    shutdown(channel_, SHUT_RDWR);
    if (events_) {
        events_->Drop(generation_);
    }
    retiredFor_ = why;
    retiredLevel_ = level;
}

// Called with stateMutex_ held. Ends a helper that was let go of, with the reason it was let go
// for; false when none was.
bool UserHelper::SettleRetired() {
    if (pid_ == 0 || retiredFor_.empty()) {
        return false;
    }
    EndHelper(retiredFor_, retiredLevel_);
    return true;
}

// Called with stateMutex_ held. Nothing here waits for the helper: it is ended, and the
// launcher's reaper reaps it.
void UserHelper::EndHelper(const std::string& why, LogLevel level) {
    VORN_HOOK_LOG(kLog, level) << "the " << options_.name << " (process " << pid_ << ") of "
                               << (user_ ? user_->name : std::string("?")) << " is ended: " << why;
    EndProcess();
    close(channel_);
    if (events_) {
        events_->Drop(generation_);
    }
    channel_ = -1;
    pid_ = 0;
    user_.reset();
    retiredFor_.clear();
    retiredLevel_ = LogInfo;
}

void UserHelper::Follow() {
    std::uint64_t stops = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (closed_) {
            return;
        }
        following_ = true;
        stops = stops_;
    }
    StartWatch(stops);
    watchWake_.notify_all();  // a watch that runs looks at once
}

// The watch is started once, and not after a stop that came since the request began: Stop
// counts itself before it ends the watch, so a watch started before that count is the one it
// ends. One that ended by itself (nothing to watch) is joined and started anew.
void UserHelper::StartWatch(std::uint64_t stops) {
    std::lock_guard<std::mutex> watchLock(watchMutex_);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stops_ != stops || watchRunning_) {
            return;
        }
        watchRunning_ = true;
    }
    if (watch_.joinable()) {
        watch_.join();  // it has returned, or is returning without a lock of ours
    }
    try {
        watch_ = std::thread(&UserHelper::Watch, this);
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        watchRunning_ = false;
        // The helper still serves; it is then ended at the next request of another user.
        VORN_HOOK_LOG(kLog, LogFailure) << "the desktop's user is not watched for the "
                                        << options_.name << ": " << error.what();
    }
}

void UserHelper::EndWatch() {
    std::lock_guard<std::mutex> watchLock(watchMutex_);
    if (!watch_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        watchEnding_ = true;
    }
    watchWake_.notify_all();
    // The watch waits for nothing but its lookup (logind's answer is awaited at most 2 s) and a
    // following helper's start, which it makes only when no request is under way: it takes no
    // lock that a request or a stop holds while they wait.
    watch_.join();
    std::lock_guard<std::mutex> lock(stateMutex_);
    watchEnding_ = false;
}

void UserHelper::Watch() {
    SetCurrentThreadName(options_.watchThread);
    std::unique_lock<std::mutex> lock(stateMutex_);
    try {
        while (!watchEnding_ && WatchOnce(lock)) {
            watchWake_.wait_for(lock, options_.watchInterval);
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLog, LogError)
            << "the " << options_.name << "'s watch ended: " << error.what();
    }
    watchRunning_ = false;
}

// Called with stateMutex_ held. Whether the watch has anything to watch: a following helper's
// desktop, or a helper that runs (one let go of is ended, and its process gone or going).
bool UserHelper::Watched() const {
    return following_ || (pid_ != 0 && retiredFor_.empty());
}

// Called with stateMutex_ held, which the lookup and a start run without. False when there is
// nothing to watch any longer (no following, no helper that runs): the watch ends, and the next
// helper's start starts it again. The lookup runs with no lock held, and a helper started
// meanwhile is not judged by it.
bool UserHelper::WatchOnce(std::unique_lock<std::mutex>& lock) {
    if (!Watched()) {
        return false;
    }
    const std::uint64_t generation = generation_;
    lock.unlock();
    const auto owner = options_.desktopOwner();
    lock.lock();
    if (watchEnding_) {
        return false;
    }
    if (owner) {
        if (!lastOwner_ || lastOwner_->uid != owner->uid || lastOwner_->session != owner->session) {
            ForgetTheLastOwnersEnds();
        }
        lastOwner_ = owner;
    }
    const bool current = pid_ != 0 && retiredFor_.empty() && generation == generation_;
    // Nobody (or nothing known) at the desktop ends nothing: a reply may still be playing
    // while logind is slow to answer.
    if (current && owner && !SameOwner(*user_, *owner)) {
        Retire(owner->uid == user_->uid
                   ? "the desktop is another session's now"
                   : "the desktop is account " + std::to_string(owner->uid) + "'s now");
    } else if (current && !launcher_->IsRunning(pid_)) {
        Retire("it had ended by itself", NoteEndedByItself());
    } else if (current && Clock::now() - startedAt_ >= kSteadyRun) {
        restartPause_ = std::chrono::milliseconds(0);
        endsLogged_ = false;  // a later run of ends is logged again
    }
    const bool startOne = following_ && !closed_ && owner && (pid_ == 0 || !retiredFor_.empty()) &&
                          Clock::now() >= nextStart_;
    if (startOne) {
        lock.unlock();
        StartForDesktop();
        lock.lock();
    }
    return Watched();
}

// Starts the desktop user's helper from the watch, unless a request is under way (it starts one
// itself) or the stop has begun.
void UserHelper::StartForDesktop() {
    std::unique_lock<std::mutex> requestLock(requestMutex_, std::try_to_lock);
    if (!requestLock) {
        return;
    }
    std::uint64_t stops = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        SettleRetired();
        if (pid_ != 0 || closed_ || !following_) {
            return;
        }
        if (!launcher_) {
            launcher_ = MakeLauncher();
        }
        stops = stops_;
    }
    const auto user = options_.sessionUser();
    int channel = -1;
    std::uint64_t generation = 0;
    // The watch that starts it watches it already: no StartWatch here, whose lock a stop holds
    // while it joins this very thread.
    if (!user || !StartFor(*user, stops, channel, generation) ||
        !Greet(channel, generation, user->uid)) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        NoteFailedStart();
    }
}

// A helper whose events cannot be read any more (what it told broke the framing) is let go of: its
// hot keys, say, would go unheard while it runs on. A following one is started anew.
void UserHelper::OnEventsBroken(std::uint64_t helper) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (helper == generation_ && pid_ != 0 && retiredFor_.empty()) {
        Retire("what it told broke the channel's framing", LogFailure);
    }
}

void UserHelper::OnEvent(std::uint64_t helper, uid_t user, std::string message) {
    if (message.empty()) {
        return;
    }
    if (message[0] == 'l') {
        LogLine(user, message.size() > 1 ? message[1] : '1',
                message.size() > 2 ? message.substr(2) : std::string());
        return;
    }
    if (options_.onEvent) {
        options_.onEvent(Event{helper, user, message[0], message.substr(1)});
    }
}

// A line of the helper's for the log: never above LogFailure (the user writes it), marked as the
// helper's, escaped, and at most kLoggedLinesPerMinute a minute.
void UserHelper::LogLine(uid_t user, char level, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        const auto now = Clock::now();
        if (now - logMinute_ >= std::chrono::minutes(1)) {
            logMinute_ = now;
            loggedLines_ = 0;
        }
        if (++loggedLines_ > kLoggedLinesPerMinute) {
            if (loggedLines_ == kLoggedLinesPerMinute + 1) {
                VORN_HOOK_LOG(kLog, LogFailure) << "the " << options_.name << " of uid " << user
                                                << " says more; it is not logged for a minute";
            }
            return;
        }
    }
    const LogLevel logged = level == '0' ? LogDetail : level >= '2' ? LogFailure : LogInfo;
    VORN_HOOK_LOG(kLog, logged) << "the " << options_.name << " of uid " << user
                                << " says: " << HelperTextForLog(text);
}

pid_t UserHelper::Stop() {
    pid_t ended = 0;
    {
        // Counted first: a helper or watch a request is starting now is ended by that request.
        // A request waiting for the helper sees the channel shut down and lets go at once.
        std::lock_guard<std::mutex> lock(stateMutex_);
        ++stops_;
        following_ = false;
        ended = pid_;
        Retire("it was stopped");
    }
    EndWatch();
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (pid_ != 0) {
        EndHelper(retiredFor_.empty() ? "it was stopped" : retiredFor_, retiredLevel_);
    }
    return ended;
}

bool UserHelper::AwaitEnds(std::chrono::milliseconds limit) {
    Processes::ProcessLauncher* launcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        launcher = launcher_.get();  // made once, and kept as long as this object
    }
    return launcher == nullptr || launcher->AwaitEnds(Clock::now() + limit);
}

void UserHelper::Close() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        closed_ = true;
    }
    Stop();
    std::shared_ptr<EventsReader> events;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        events = std::move(events_);
    }
    if (events) {
        events->Close();
    }
}

}  // namespace UserHelpers
}  // namespace Vorn
