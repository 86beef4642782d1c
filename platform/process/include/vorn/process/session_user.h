#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Processes {

// An account that programs are started for, with what such a program must inherit.
struct SessionUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary groups from the group database
    std::string name;
    std::string home;
    std::vector<std::string> environment;  // "NAME=value"
    // Which login session the environment is of; empty where no session tells (a named user).
    std::string session;
};

// Whose the desktop is: the account, and which of its login sessions (as SessionUser::session).
struct DesktopOwner {
    uid_t uid = 0;
    std::string session;
};

// A variable of the user's environment; `fallback` when it is not set or set empty.
std::string EnvironmentValue(const SessionUser& user, const std::string& name,
                             const std::string& fallback = {});

// The account of a user id from the password and group databases, with the given environment;
// HOME, USER and LOGNAME are set from the account, and PATH gets a plain default when the
// environment has none. Nothing for an unknown id.
std::optional<SessionUser> DescribeUser(uid_t uid, std::vector<std::string> environment);

// Who the service acts for, the one notion of the session's user that everything it starts or
// opens for the user goes by: the desktop's user (Vorn::FindDesktopSession: logind's active
// graphical session on seat0, else the account VORN_SESSION_UID names), with the environment of
// that session (Vorn::DesktopSessionEnvironment: read from the session's leader or the user's
// process nearest to it, so DISPLAY and XAUTHORITY come along; for an account VORN_SESSION_UID
// names, the account's variables and the desktop's of this program's own, none of its settings).
// Nothing when there is no such user.
std::optional<SessionUser> CurrentSessionUser();
// The account of CurrentSessionUser alone, without reading its session's environment: for a
// caller that only asks whose the desktop is, often.
std::optional<uid_t> CurrentSessionUserId();
// The same with the session: for a caller that asks often whether the desktop is still the one
// it acts on.
std::optional<DesktopOwner> CurrentDesktopOwner();

// Replaces how CurrentSessionUser finds the user (tests point it at a user of their own); an
// empty lookup restores the default.
using SessionUserLookup = std::function<std::optional<SessionUser>()>;
void SetSessionUserLookup(SessionUserLookup lookup);

}  // namespace Processes
}  // namespace Vorn
