#include "libs/common/utils/session.h"

#include <mutex>

#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

namespace {

std::mutex lookupMutex;

SessionUserLookup& Lookup() {
    static SessionUserLookup lookup;
    return lookup;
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
    return lookup ? lookup() : Vorn::Processes::FindSessionUser();
}

std::string SessionVariable(const Vorn::Processes::SessionUser& user, const std::string& name,
                            const std::string& fallback) {
    const std::string prefix = name + "=";
    for (const std::string& entry : user.environment) {
        if (entry.compare(0, prefix.size(), prefix) == 0 && entry.size() > prefix.size()) {
            return entry.substr(prefix.size());
        }
    }
    return fallback;
}

Vorn::Processes::ProcessLauncher& SessionLauncher() {
    static Vorn::Processes::ProcessLauncher launcher;
    return launcher;
}

}  // namespace libs::common::utils
