#include "vorn/volume/sound_helper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/process_launcher.h"
#include "vorn/system/resident_library.h"
#include "vorn/thread/thread_name.h"
#include "vorn/volume/sound_channel.h"
#include "vorn/volume/sound_requests.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr const char* kLogName = "Vorn::Audio::SoundHelper";

std::atomic<SoundHelper*> sharedHelper{nullptr};

}  // namespace

SoundHelper& SoundHelper::Shared() {
    static SoundHelper helper({ResidentLibrary::BesideProgram(kSoundHelperName)});
    sharedHelper = &helper;
    return helper;
}

pid_t SoundHelper::StopShared() {
    SoundHelper* helper = sharedHelper.load();
    return helper != nullptr ? helper->Stop() : 0;
}

SoundHelper::SoundHelper(std::vector<std::string> argv, DesktopUserLookup desktopUser,
                         std::chrono::milliseconds watchInterval)
    : argv_(std::move(argv)),
      desktopUser_(desktopUser ? std::move(desktopUser) : Processes::CurrentSessionUserId),
      watchInterval_(watchInterval) {}

SoundHelper::~SoundHelper() {
    Stop();
}

bool SoundHelper::Serves(const Processes::SessionUser& user) const {
    return user_ && user_->uid == user.uid && user_->environment == user.environment;
}

std::optional<SoundHelper::Answer> SoundHelper::Ask(const Processes::SessionUser& user,
                                                    const std::string& request,
                                                    std::chrono::milliseconds wait,
                                                    std::uint64_t helper) {
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    int channel = -1;
    std::uint64_t generation = 0;
    std::uint64_t stops = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (pid_ != 0 && !retiredFor_.empty()) {
            EndHelper(retiredFor_, LogInfo);
        }
        if (pid_ != 0 && !launcher_->IsRunning(pid_)) {
            EndHelper("it had ended by itself", LogFailure);
        }
        if (helper != 0 && (helper != generation_ || pid_ == 0)) {
            return std::nullopt;  // what the caller opened in that helper went with it
        }
        if (pid_ != 0 && !Serves(user)) {
            EndHelper("the desktop's user is now " + user.name, LogInfo);
        }
        if (pid_ == 0 && !launcher_) {
            // No scope of its own: the helper stays in this program's unit and ends with it.
            launcher_ = std::make_unique<Processes::ProcessLauncher>(nullptr);
        }
        channel = channel_;
        generation = generation_;
        stops = stops_;
    }
    // A start waits for the helper to run (within the launcher's bound) with no lock held that
    // Stop or Pid take.
    if (channel < 0 && !StartFor(user, stops, channel, generation)) {
        return std::nullopt;
    }
    const SoundDeadline deadline = std::chrono::steady_clock::now() + wait;
    std::string answer;
    ChannelResult result = SendSoundMessage(channel, request, deadline);
    if (result == ChannelResult::Done) {
        result = ReceiveSoundMessage(channel, answer, deadline);
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (result == ChannelResult::Done && !answer.empty() &&
        (answer[0] == kSoundDone || answer[0] == kSoundFailed)) {
        return Answer{answer[0] == kSoundDone, answer.substr(1), generation};
    }
    if (generation == generation_ && pid_ != 0) {
        if (!retiredFor_.empty()) {
            EndHelper(retiredFor_, LogInfo);  // let go of on purpose, which failed the request
        } else {
            EndHelper(result == ChannelResult::Done ? "it gave an answer of no known form"
                                                    : ChannelResultText(result),
                      LogFailure);
        }
    }
    return std::nullopt;
}

// Called with requestMutex_ held and no helper running. `stops` is the count of stops the
// request began under: a stop that comes while the helper starts ends it at once.
bool SoundHelper::StartFor(const Processes::SessionUser& user, std::uint64_t stops, int& channel,
                           std::uint64_t& generation) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "no sound helper: no channel: " << SystemErrorMessage(errno);
        return false;
    }
    const pid_t pid = launcher_->StartAs(user, argv_, {}, ends[1]);
    close(ends[1]);
    if (pid == 0) {
        close(ends[0]);
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "no sound helper: \"" << argv_.front() << "\" did not start for " << user.name;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stops_ != stops) {
            launcher_->Kill(pid);
            close(ends[0]);
            VORN_HOOK_LOG(kLogName, LogInfo)
                << "the sound helper (process " << pid << ") of " << user.name
                << " is ended as it starts: the program stops";
            return false;
        }
        pid_ = pid;
        channel_ = channel = ends[0];
        user_ = user;
        generation = ++generation_;
    }
    StartWatch(stops);
    return true;
}

// The watch is started once, and not after a stop that came since the request began: Stop
// counts itself before it ends the watch, so a watch started before that count is the one it
// ends.
void SoundHelper::StartWatch(std::uint64_t stops) {
    std::lock_guard<std::mutex> watchLock(watchMutex_);
    if (watch_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stops_ != stops) {
            return;
        }
    }
    try {
        watch_ = std::thread(&SoundHelper::Watch, this);
    } catch (const std::system_error& error) {
        // The helper still serves; it is then ended at the next request of another user.
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the desktop's user is not watched for the sound helper: " << error.what();
    }
}

void SoundHelper::EndWatch() {
    std::lock_guard<std::mutex> watchLock(watchMutex_);
    if (!watch_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        watchEnding_ = true;
    }
    watchWake_.notify_all();
    // The watch waits for nothing but its lookup (logind's answer is awaited at most 2 s): it
    // takes no lock that a request or a stop holds while they wait.
    watch_.join();
    std::lock_guard<std::mutex> lock(stateMutex_);
    watchEnding_ = false;
}

// Lets go of the running helper once the desktop is another account's. The lookup runs with no
// lock held, and a helper started meanwhile is not judged by it.
void SoundHelper::Watch() {
    SetCurrentThreadName("SoundUserWatch");
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!watchEnding_) {
        watchWake_.wait_for(lock, watchInterval_);
        if (watchEnding_ || pid_ == 0 || !user_ || !retiredFor_.empty()) {
            continue;
        }
        const uid_t helpersUser = user_->uid;
        const std::uint64_t generation = generation_;
        lock.unlock();
        const std::optional<uid_t> desktop = desktopUser_();
        lock.lock();
        // Nobody (or nothing known) at the desktop ends nothing: a reply may still be playing
        // while logind is slow to answer.
        if (desktop && *desktop != helpersUser && generation == generation_ && pid_ != 0) {
            Retire("the desktop is account " + std::to_string(*desktop) + "'s now");
        }
    }
}

// Called with stateMutex_ held. Kills the helper and shuts its channel down, so that a request
// waiting for it lets go at once; the channel is closed (EndHelper) by the next one to hold the
// request lock, since a request may still be using its descriptor.
void SoundHelper::Retire(const std::string& why) {
    if (pid_ == 0 || !retiredFor_.empty()) {
        return;
    }
    launcher_->Kill(pid_);
    shutdown(channel_, SHUT_RDWR);
    retiredFor_ = why;
}

// Called with stateMutex_ held. Nothing here waits for the helper: it is killed, and the
// launcher's reaper reaps it.
void SoundHelper::EndHelper(const std::string& why, LogLevel level) {
    VORN_HOOK_LOG(kLogName, level)
        << "the sound helper (process " << pid_ << ") of "
        << (user_ ? user_->name : std::string("?")) << " is ended: " << why;
    launcher_->Kill(pid_);
    close(channel_);
    channel_ = -1;
    pid_ = 0;
    user_.reset();
    retiredFor_.clear();
}

pid_t SoundHelper::Stop() {
    pid_t ended = 0;
    {
        // Counted first: a helper or watch a request is starting now is ended by that request.
        // A request waiting for the helper sees the channel shut down and lets go at once.
        std::lock_guard<std::mutex> lock(stateMutex_);
        ++stops_;
        ended = pid_;
        Retire("the program stops");
    }
    EndWatch();
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (pid_ != 0) {
        EndHelper(retiredFor_.empty() ? "the program stops" : retiredFor_, LogInfo);
    }
    return ended;
}

pid_t SoundHelper::Pid() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return retiredFor_.empty() ? pid_ : 0;  // one let go of no longer runs as a helper
}

}  // namespace Audio
}  // namespace Vorn
