#include "libs/common/utils/session.h"

#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

void SetSessionUserLookup(SessionUserLookup lookup) {
    Vorn::Processes::SetSessionUserLookup(std::move(lookup));
}

std::optional<Vorn::Processes::SessionUser> CurrentSessionUser() {
    return Vorn::Processes::CurrentSessionUser();
}

Vorn::Processes::ProcessLauncher* SessionLauncher() {
    try {
        // A launcher that could not be made is not kept: the next start makes it afresh.
        static Vorn::Processes::ProcessLauncher launcher;
        return &launcher;
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("libs::common::utils::SessionLauncher", 2)
            << "no program can be started: " << error.what();
        return nullptr;
    }
}

}  // namespace libs::common::utils
