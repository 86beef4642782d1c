#include "libs/common/utils/session.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

namespace {

std::mutex lookupMutex;

SessionUserLookup& Lookup() {
    static SessionUserLookup lookup;
    return lookup;
}

// VORN_SESSION_UID (tests and developers, like VORN_DESKTOP_DISPLAY) names the session's user by
// id; that user's session environment is then this program's own.
std::optional<Vorn::Processes::SessionUser> NamedSessionUser(const char* uidText) {
    char* end = nullptr;
    const unsigned long uid = std::strtoul(uidText, &end, 10);
    if (end == uidText || *end != '\0') {
        return std::nullopt;
    }
    return Vorn::Processes::DescribeUser(static_cast<uid_t>(uid),
                                         Vorn::Processes::ProcessEnvironment());
}

}  // namespace

void SetSessionUserLookup(SessionUserLookup lookup) {
    std::lock_guard<std::mutex> lock(lookupMutex);
    Lookup() = std::move(lookup);
}

std::optional<Vorn::Processes::SessionUser> CurrentSessionUser() {
    SessionUserLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex);
        lookup = Lookup();
    }
    if (lookup) {
        return lookup();
    }
    const char* named = std::getenv("VORN_SESSION_UID");
    if (named != nullptr && *named != '\0') {
        return NamedSessionUser(named);
    }
    return Vorn::Processes::FindSessionUser();
}

Vorn::Processes::ProcessLauncher& SessionLauncher() {
    static Vorn::Processes::ProcessLauncher launcher;
    return launcher;
}

}  // namespace libs::common::utils
