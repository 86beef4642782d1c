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

namespace Vorn {
namespace Processes {
class ProcessLauncher;
}  // namespace Processes

namespace Audio {

// The sound helper's file name, in the program's folder.
constexpr const char* kSoundHelperName = "vorn_sound_helper";

// The sound work of a program that runs as root for the desktop's user (the volume, the spoken
// replies' stream, the device probe, whether the user's sound server answers) is done by a small
// program of ours, the sound helper, running as that user: the sound libraries then find the
// user's server and cookie themselves, as the user, and this program loads none of them. This
// object starts the helper as the user's programs are started (Processes::ProcessLauncher: the
// user's ids and environment, descriptors 0 to 2 on /dev/null, a session of its own) with one end
// of a socket pair as its channel (sound_channel.h, sound_requests.h), asks it with a bound on
// every wait, and ends it: when a request comes for another user (or the same user's session with
// other variables), when another account has the desktop now (a thread "SoundUserWatch" looks
// while a helper runs, so that the last user's helper does not outlive the change until the next
// request), when it does not answer in time (the next request starts a new one), and at Stop. A
// helper that ends by itself is logged by the launcher's reaper, and replaced at the next request.
class SoundHelper {
public:
    // The account that has the desktop now; nothing when none has or that is not known.
    using DesktopUserLookup = std::function<std::optional<uid_t>()>;
    // How often the desktop's user is looked at while a helper runs.
    static constexpr std::chrono::seconds kDesktopUserWatchInterval{1};

    struct Answer {
        bool done = false;
        std::string text;          // the value asked for, or why it failed
        std::uint64_t helper = 0;  // which helper answered (Generation)
    };

    // The process's helper, the program kSoundHelperName beside this one.
    static SoundHelper& Shared();
    // Ends the process's helper, when one was made (at the program's stop); as Stop.
    static pid_t StopShared();

    // A helper running `argv` (argv[0] by its full path), ended when `desktopUser` (by default
    // the session's user's account, Processes::CurrentSessionUserId) names another account than its
    // own.
    explicit SoundHelper(std::vector<std::string> argv, DesktopUserLookup desktopUser = {},
                         std::chrono::milliseconds watchInterval = kDesktopUserWatchInterval);
    ~SoundHelper();
    SoundHelper(const SoundHelper&) = delete;
    SoundHelper& operator=(const SoundHelper&) = delete;

    // Sends `request` to the helper of `user`, started first when none runs for the user (the
    // last user's ended), and waits at most `wait` for the answer. With `helper` (an Answer's),
    // only that helper is asked: nothing (no new one started) when it is gone. Nothing (logged)
    // when the helper cannot be started, or goes or does not answer in time: it is ended then.
    std::optional<Answer> Ask(const Processes::SessionUser& user, const std::string& request,
                              std::chrono::milliseconds wait, std::uint64_t helper = 0);
    // Ends the helper without waiting for anything of it, also one a request waits for (that
    // request fails at once), and the watch of the desktop's user; a helper a request is starting
    // meanwhile is ended as soon as it runs (the stop waits for that start, within the launcher's
    // bound). A later request starts a new one; a helper also ends by itself when its channel
    // closes, as it does when this program ends. The process id of the helper ended (the
    // launcher's reaper reaps it), 0 when none ran.
    pid_t Stop();
    // The running helper's process id; 0 when none runs.
    pid_t Pid();

private:
    // Starts the user's helper; its channel and number.
    bool StartFor(const Processes::SessionUser& user, std::uint64_t stops, int& channel,
                  std::uint64_t& generation);
    void EndHelper(const std::string& why, LogLevel level);
    void Retire(const std::string& why);
    bool Serves(const Processes::SessionUser& user) const;
    // The watch of the desktop's user: started with a helper, ended by Stop.
    void StartWatch(std::uint64_t stops);
    void EndWatch();
    void Watch();

    const std::vector<std::string> argv_;
    std::mutex requestMutex_;  // one request at a time
    std::mutex stateMutex_;    // the members below; never held while the helper is waited for
    std::unique_ptr<Processes::ProcessLauncher> launcher_;  // made once, then only used
    std::optional<Processes::SessionUser> user_;            // whose helper runs
    pid_t pid_ = 0;
    int channel_ = -1;
    std::uint64_t generation_ = 0;  // counts the helpers started
    std::uint64_t stops_ = 0;       // counts the calls of Stop
    // Why the running helper was let go of (killed, its channel shut down) while a request may
    // still use its channel; empty when it was not.
    std::string retiredFor_;

    const DesktopUserLookup desktopUser_;
    const std::chrono::milliseconds watchInterval_;
    std::mutex watchMutex_;  // the watch's thread: started and joined under it, before stateMutex_
    std::thread watch_;
    std::condition_variable watchWake_;  // with stateMutex_
    bool watchEnding_ = false;           // under stateMutex_
};

}  // namespace Audio
}  // namespace Vorn
