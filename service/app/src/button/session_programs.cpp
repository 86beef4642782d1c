#include "button/session_programs.h"

#include <exception>

#include "button/button_log.h"
#include "libs/common/utils/launcher_start.h"
#include "libs/common/utils/others_can_change.h"
#include "vorn/process/process_finder.h"
#include "vorn/process/process_launcher.h"
#include "vorn/process/session_user.h"

namespace libs {
namespace button {

SessionPrograms::SessionPrograms()
    : user_([] { return Vorn::Processes::CurrentSessionUser(); }),
      userId_([] { return Vorn::Processes::CurrentSessionUserId(); }) {}

SessionPrograms::SessionPrograms(UserLookup user)
    : user_(std::move(user)), userId_([lookup = user_]() -> std::optional<uid_t> {
          const auto found = lookup();
          return found ? std::optional<uid_t>(found->uid) : std::nullopt;
      }) {}

SessionPrograms::SessionPrograms(UserLookup user, UserIdLookup userId)
    : user_(std::move(user)), userId_(std::move(userId)) {}

SessionPrograms::~SessionPrograms() = default;

Vorn::Processes::ProcessLauncher* SessionPrograms::Launcher() {
    std::lock_guard<std::mutex> lock(launcherMutex_);
    if (!launcher_) {
        try {
            launcher_ = std::make_unique<Vorn::Processes::ProcessLauncher>();
            // The button's setting is the machine's, whoever chose the program: it runs for the
            // desktop's user only where nobody else could have put something else there.
            launcher_->SetProgramCheck(&common::utils::RefuseChangeableByOthers);
        } catch (const std::exception& error) {
            BUTTON_LOG(2) << "no program can be started: " << error.what();
        }
    }
    return launcher_.get();
}

Vorn::Processes::ProcessLauncher* SessionPrograms::MadeLauncher() {
    std::lock_guard<std::mutex> lock(launcherMutex_);
    return launcher_.get();
}

std::optional<Vorn::Processes::SessionUser> SessionPrograms::User() const {
    return user_();
}

std::optional<uid_t> SessionPrograms::UserId() const {
    return userId_();
}

pid_t SessionPrograms::Start(const std::vector<std::string>& argv,
                             const std::string& workingFolder) {
    const auto user = user_();
    if (!user) {
        BUTTON_LOG(2) << "nobody is logged on; " << (argv.empty() ? "" : argv[0])
                      << " is not started";
        return 0;
    }
    if (argv.empty()) {
        return 0;
    }
    auto* launcher = Launcher();
    return launcher != nullptr ? launcher->StartAs(*user, argv, workingFolder) : 0;
}

pid_t SessionPrograms::StartLauncher(const std::string& path) {
    const auto user = user_();
    if (!user) {
        BUTTON_LOG(2) << "nobody is logged on; " << path << " is not started";
        return 0;
    }
    auto* launcher = Launcher();
    return launcher != nullptr ? common::utils::StartLauncher(*launcher, *user, path) : 0;
}

pid_t SessionPrograms::Open(const std::string& target) {
    return Start({"/usr/bin/xdg-open", target});
}

// Without a launcher nothing was started here: no process of its own to end or ask about.
bool SessionPrograms::Kill(pid_t pid) {
    auto* launcher = MadeLauncher();
    return pid > 0 && launcher != nullptr && launcher->Kill(pid);
}

bool SessionPrograms::IsRunning(pid_t pid) {
    auto* launcher = MadeLauncher();
    return pid > 0 && launcher != nullptr && launcher->IsRunning(pid);
}

std::vector<pid_t> SessionPrograms::FindRunning(const std::string& path) {
    const auto user = user_();
    return user ? Vorn::Processes::FindByExecutableAs(path, user->uid) : std::vector<pid_t>{};
}

int SessionPrograms::KillRunning(const std::string& path) {
    const auto user = user_();
    if (!user) {
        return 0;
    }
    int ended = 0;
    for (const pid_t pid : Vorn::Processes::FindByExecutableAs(path, user->uid)) {
        // A child of this launcher is ended through it, which reaps it; any other through a
        // pidfd after its program and user were checked once more.
        if (Kill(pid) || Vorn::Processes::KillIfRunningAs(pid, path, user->uid)) {
            ++ended;
        }
    }
    return ended;
}

}  // namespace button
}  // namespace libs
