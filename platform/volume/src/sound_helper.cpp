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

// The session's user's account (the lookup the whole program uses, which tests replace).
std::optional<uid_t> SessionUsersAccount() {
    const auto user = Processes::CurrentSessionUser();
    return user ? std::optional<uid_t>(user->uid) : std::nullopt;
}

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
      desktopUser_(desktopUser ? std::move(desktopUser) : SessionUsersAccount),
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
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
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
    }
    // A start waits for the helper to run (within the launcher's bound) with no lock held that
    // Stop or Pid take.
    if (channel < 0 && !StartFor(user, channel, generation)) {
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
        EndHelper(result == ChannelResult::Done ? "it gave an answer of no known form"
                                                : ChannelResultText(result),
                  LogFailure);
    }
    return std::nullopt;
}

// Called with requestMutex_ held and no helper running.
bool SoundHelper::StartFor(const Processes::SessionUser& user, int& channel,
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
        pid_ = pid;
        channel_ = channel = ends[0];
        user_ = user;
        generation = ++generation_;
    }
    StartWatch();
    return true;
}

void SoundHelper::StartWatch() {
    std::lock_guard<std::mutex> watchLock(watchMutex_);
    if (watch_.joinable()) {
        return;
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
    watch_.join();  // a lookup under way is bounded (logind's answer is awaited at most 2 s)
    std::lock_guard<std::mutex> lock(stateMutex_);
    watchEnding_ = false;
}

// Ends the running helper once the desktop is another account's. The lookup runs with no lock
// held, and a helper started meanwhile is not judged by it.
void SoundHelper::Watch() {
    SetCurrentThreadName("SoundUserWatch");
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!watchEnding_) {
        watchWake_.wait_for(lock, watchInterval_);
        if (watchEnding_ || pid_ == 0 || !user_) {
            continue;
        }
        const uid_t helpersUser = user_->uid;
        const std::uint64_t generation = generation_;
        lock.unlock();
        const std::optional<uid_t> desktop = desktopUser_();
        // Nobody (or nothing known) at the desktop ends nothing: a reply may still be playing
        // while logind is slow to answer.
        if (desktop && *desktop != helpersUser) {
            EndHelperOf(generation,
                        "the desktop is account " + std::to_string(*desktop) + "'s now");
        }
        lock.lock();
    }
}

// Ends helper `generation` if it still runs. As Stop does, a request waiting for it is let go
// first (the helper killed, its channel shut down), and the channel is closed only once no
// request uses it.
void SoundHelper::EndHelperOf(std::uint64_t generation, const std::string& why) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (generation != generation_ || pid_ == 0) {
            return;
        }
        launcher_->Kill(pid_);
        shutdown(channel_, SHUT_RDWR);
    }
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (generation == generation_ && pid_ != 0) {
        EndHelper(why, LogInfo);
    }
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
}

pid_t SoundHelper::Stop() {
    EndWatch();
    pid_t ended = 0;
    {
        // A request waiting for the helper now sees the channel closed and lets go at once.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (pid_ != 0) {
            ended = pid_;
            launcher_->Kill(pid_);
            shutdown(channel_, SHUT_RDWR);
        }
    }
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (pid_ != 0) {
        EndHelper("the program stops", LogInfo);
    }
    return ended;
}

pid_t SoundHelper::Pid() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return pid_;
}

}  // namespace Audio
}  // namespace Vorn
