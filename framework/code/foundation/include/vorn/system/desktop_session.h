#pragma once

#include <cstdint>
#include <optional>

namespace Vorn {

// Whose desktop this is: the one answer to "who is the user" for a program that runs outside every
// login session (the service, as root) and acts for the user in front of the machine. Everything
// such a program starts, opens, shows or admits for the user goes by it.
struct DesktopSession {
    enum class Source {
        SeatZero,  // logind's active session on seat0
        Named,     // VORN_SESSION_UID
    };
    uint32_t userId = 0;
    Source source = Source::SeatZero;
    // The logind session's id as SessionInfo numbers it (its audit session id, which the session's
    // processes carry); 0 when named, the session's environment then being this program's own.
    uint32_t sessionId = 0;
    // The process logind made the session for (its Leader), whose environment is the session's;
    // 0 when named or when logind does not tell.
    uint32_t leader = 0;
};

// The user of logind's active session on seat0 when that session is graphical (type x11 or
// wayland), asked of logind over the system bus; where there is no such session, the account
// VORN_SESSION_UID names by its number (scripts/run names the desktop it was started from when
// logind reports none). A session elsewhere (a remote login, another seat, a text console) never
// makes its user the desktop's. Nothing when neither names a user.
//
// logind's answer is kept, over one system-bus connection, until logind says it changed (seat0's
// active session, that session's type, logind itself; signals of others are no word of logind's);
// the named user is read each time. A call waits at most 2 s for logind; where logind is late, the
// named user stands until its answer comes, which the first call after it takes, logind being
// asked once meanwhile. A changed DBUS_SYSTEM_BUS_ADDRESS (a test's private bus) is a new start.
std::optional<DesktopSession> FindDesktopSession();

}  // namespace Vorn
