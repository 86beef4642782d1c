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

Vorn::Processes::ProcessLauncher& SessionLauncher() {
    static Vorn::Processes::ProcessLauncher launcher;
    return launcher;
}

}  // namespace libs::common::utils
