/*
 * Sets up the user helper that serves desktop requests. The constructor only gathers its settings
 * into Options and hands them to UserHelper, and Shared keeps the one instance that the program's
 * requests go through.
 */
#include "vorn/desktop/desktop_helper.h"

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Desktop {

namespace {

// A function of its own, because the base class needs the finished Options before the
// constructor's body runs.
UserHelpers::UserHelper::Options DesktopOptions(std::vector<std::string> argv,
                                                UserHelpers::UserHelper::OwnerLookup desktopOwner,
                                                Processes::SessionUserLookup sessionUser,
                                                std::chrono::milliseconds watchInterval) {
    UserHelpers::UserHelper::Options options;
    options.name = "desktop helper";
    options.argv = std::move(argv);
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
    // Built at the first call, which C++ makes safe when several threads arrive at once. The
    // command line is just the path of the helper program, with no arguments.
    static DesktopHelper helper({ResidentLibrary::BesideProgram(kDesktopHelperName)});
    return helper;
}

DesktopHelper::DesktopHelper(std::vector<std::string> argv, OwnerLookup desktopOwner,
                             Processes::SessionUserLookup sessionUser,
                             std::chrono::milliseconds watchInterval)
    : UserHelper(DesktopOptions(std::move(argv), std::move(desktopOwner), std::move(sessionUser),
                                watchInterval)) {}

}  // namespace Desktop
}  // namespace Vorn
