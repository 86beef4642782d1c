// The desktop helper: runs as the desktop's user, started by the program it serves with a request
// channel at descriptor 3 and an events channel at descriptor 4 (UserHelpers::UserHelper), and
// does that program's work on the user's display with the X libraries, which find the display and
// its cookie as the user's own programs do. Started with --hot-keys it grabs the hot keys the
// program names and tells each press; without, it answers the desktop requests
// (vorn/desktop/desktop_protocol.h). It ends when its request channel closes or at SIGTERM,
// after putting back what it changed.
#include <signal.h>

#include <cstring>

#include "request_loop.h"
#include "roles.h"
#include "vorn/desktop/desktop_protocol.h"

int main(int argc, char** argv) {
    Vorn::Desktop::Helper::HoldTermination();
    // A program that went is told by the channel's end, not by a signal.
    signal(SIGPIPE, SIG_IGN);
    const bool hotKeys = argc > 1 && std::strcmp(argv[1], Vorn::Desktop::kHotKeysRole) == 0;
    return hotKeys ? Vorn::Desktop::Helper::RunHotKeys()
                   : Vorn::Desktop::Helper::RunDesktopRequests();
}
