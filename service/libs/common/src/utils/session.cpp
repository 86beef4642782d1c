#include "libs/common/utils/session.h"

#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

void SetSessionUserLookup(SessionUserLookup lookup) {
    Vorn::Processes::SetSessionUserLookup(std::move(lookup));
}

std::optional<Vorn::Processes::SessionUser> CurrentSessionUser() {
    return Vorn::Processes::CurrentSessionUser();
}

Vorn::Processes::ProcessLauncher& SessionLauncher() {
    static Vorn::Processes::ProcessLauncher launcher;
    return launcher;
}

}  // namespace libs::common::utils
