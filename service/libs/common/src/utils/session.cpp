#include "libs/common/utils/session.h"

#include <exception>

#include "libs/common/utils/others_can_change.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

namespace {

// What the desktop actions start runs with the user's rights: none of it may be a program
// another account could have changed.
struct CheckedLauncher : Vorn::Processes::ProcessLauncher {
    CheckedLauncher() { SetProgramCheck(&RefuseChangeableByOthers); }
};

}  // namespace

void SetSessionUserLookup(SessionUserLookup lookup) {
    Vorn::Processes::SetSessionUserLookup(std::move(lookup));
}

std::optional<Vorn::Processes::SessionUser> CurrentSessionUser() {
    return Vorn::Processes::CurrentSessionUser();
}

Vorn::Processes::ProcessLauncher* SessionLauncher() {
    try {
        // A launcher that could not be made is not kept: the next start makes it afresh.
        static CheckedLauncher launcher;
        return &launcher;
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("libs::common::utils::SessionLauncher", 2)
            << "no program can be started: " << error.what();
        return nullptr;
    }
}

}  // namespace libs::common::utils
