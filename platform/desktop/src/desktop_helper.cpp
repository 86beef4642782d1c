#include "vorn/desktop/desktop_helper.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Desktop {

namespace {

UserHelpers::UserHelper::Options DesktopOptions(std::vector<std::string> argv,
                                                UserHelpers::UserHelper::OwnerLookup desktopOwner,
                                                Processes::SessionUserLookup sessionUser,
                                                std::chrono::milliseconds watchInterval) {
    UserHelpers::UserHelper::Options options;
    options.name = "desktop helper";
    options.argv = std::move(argv);
    options.followDesktop = true;
    options.desktopOwner = std::move(desktopOwner);
    options.sessionUser = std::move(sessionUser);
    options.watchInterval = watchInterval;
    options.watchThread = "DesktopWatch";
    // Its log lines (a display that cannot be opened, cursors put back as it ends).
    options.tellsEvents = true;
    options.eventsThread = "DesktopEvents";
    options.largestRequest = kLargestDesktopRequest;
    options.endGrace = DesktopHelper::kEndGrace;
    return options;
}

}  // namespace

DesktopHelper& DesktopHelper::Shared() {
    static DesktopHelper helper({ResidentLibrary::BesideProgram(kDesktopHelperName)});
    return helper;
}

pid_t DesktopHelper::CloseShared() {
    DesktopHelper& helper = Shared();
    const pid_t ended = helper.Stop();
    helper.Close();
    return ended;
}

bool DesktopHelper::AwaitEnd(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 0) {
        return true;
    }
    // A descriptor of the process that becomes readable when it ends; none when it is gone.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) {
        return errno == ESRCH;
    }
    pollfd ended{process, POLLIN, 0};
    const int ready = poll(&ended, 1, static_cast<int>(limit.count()));
    close(process);
    return ready == 1;
}

DesktopHelper::DesktopHelper(std::vector<std::string> argv, OwnerLookup desktopOwner,
                             Processes::SessionUserLookup sessionUser,
                             std::chrono::milliseconds watchInterval)
    : UserHelper(DesktopOptions(std::move(argv), std::move(desktopOwner), std::move(sessionUser),
                                watchInterval)) {}

}  // namespace Desktop
}  // namespace Vorn
