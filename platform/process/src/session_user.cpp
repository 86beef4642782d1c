/*
 * Finds the user who owns the desktop session and describes that user: ids, groups, home and an
 * environment for programs started on their behalf. CurrentSessionUser and CurrentDesktopOwner
 * both ask the replaced lookup first and otherwise FindDesktopSession; the former goes on to build
 * a full SessionUser through DescribeUser, the latter needs just the uid and the session's key.
 * Both take that key from SessionKey, so their results can be compared.
 */
#include "vorn/process/session_user.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <mutex>

#include "vorn/system/desktop_session.h"
#include "vorn/system/desktop_session_environment.h"

namespace Vorn {
namespace Processes {

namespace {

// Erases each entry of that name before appending, so exactly one is left even when the input held
// duplicates. The '=' in the prefix keeps HOME from matching HOMEPAGE=x.
void SetVariable(std::vector<std::string>& environment, const std::string& name,
                 const std::string& value) {
    const std::string prefix = name + "=";
    environment.erase(
        std::remove_if(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }),
        environment.end());
    environment.push_back(prefix + value);
}

// An entry with an empty value counts as present, unlike in EnvironmentValue.
bool HasVariable(const std::vector<std::string>& environment, const std::string& name) {
    return std::any_of(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
}

// Guards the object behind ReplacedLookup() and is held just while that is copied or replaced.
std::mutex lookupMutex;

SessionUserLookup& ReplacedLookup() {
    static SessionUserLookup lookup;
    return lookup;
}

}  // namespace

// The first entry with a non-empty value wins. "LANG=" is no longer than its prefix, so it is
// passed over and a fallback of "C" is returned.
std::string EnvironmentValue(const SessionUser& user, const std::string& name,
                             const std::string& fallback) {
    const std::string prefix = name + "=";
    for (const std::string& entry : user.environment) {
        if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return fallback;
}

std::optional<SessionUser> DescribeUser(uid_t uid, std::vector<std::string> environment) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid gives 0 with a null result, hence both checks. The strings in entry point
    // into buffer, which must live until they are copied below.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    SessionUser user;
    user.uid = uid;
    user.gid = entry.pw_gid;
    user.name = entry.pw_name;
    user.home = entry.pw_dir;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small the call returns -1 and puts the needed number in count: for 70
    // groups the first call sets 70, and the second fills the grown array.
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count);
    }
    // Cuts the unused tail: its zeros would otherwise read as membership of group 0, root's.
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    user.groups = groups;
    SetVariable(environment, "HOME", user.home);
    SetVariable(environment, "USER", user.name);
    SetVariable(environment, "LOGNAME", user.name);
    if (!HasVariable(environment, "PATH")) {
        environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    }
    user.environment = std::move(environment);
    return user;
}

void SetSessionUserLookup(SessionUserLookup lookup) {
    std::lock_guard<std::mutex> lock(lookupMutex);
    ReplacedLookup() = std::move(lookup);
}

namespace {

// A logind session by its number and leader (a number may come again after a restart of logind);
// empty for a named user, whose environment is this program's.
std::string SessionKey(const DesktopSession& session) {
    if (session.source != DesktopSession::Source::SeatZero) {
        return {};
    }
    return std::to_string(session.sessionId) + "/" + std::to_string(session.leader);
}

// The lookup a test put in place of the desktop's; empty when there is none.
SessionUserLookup TestsLookup() {
    std::lock_guard<std::mutex> lock(lookupMutex);
    return ReplacedLookup();
}

}  // namespace

std::optional<SessionUser> CurrentSessionUser() {
    // A copy is called, with the mutex released, so a lookup may itself call SetSessionUserLookup
    // without a deadlock.
    if (const SessionUserLookup lookup = TestsLookup()) {
        return lookup();
    }
    const auto session = FindDesktopSession();
    if (!session) {
        return std::nullopt;
    }
    auto user = DescribeUser(session->userId, DesktopSessionEnvironment(*session));
    if (user) {
        user->session = SessionKey(*session);
    }
    return user;
}

std::optional<DesktopOwner> CurrentDesktopOwner() {
    if (const SessionUserLookup lookup = TestsLookup()) {
        const auto user = lookup();
        return user ? std::optional<DesktopOwner>(DesktopOwner{user->uid, user->session})
                    : std::nullopt;
    }
    const auto session = FindDesktopSession();
    return session
               ? std::optional<DesktopOwner>(DesktopOwner{session->userId, SessionKey(*session)})
               : std::nullopt;
}

std::optional<uid_t> CurrentSessionUserId() {
    const auto owner = CurrentDesktopOwner();
    return owner ? std::optional<uid_t>(owner->uid) : std::nullopt;
}

}  // namespace Processes
}  // namespace Vorn
