#pragma once

#include <string>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// The user's Desktop folder: XDG_DESKTOP_DIR of the user's user-dirs.dirs (in XDG_CONFIG_HOME,
// else ~/.config, read with the user's rights), "$HOME/..." or an absolute path, else ~/Desktop. A
// service running for the user saves what the user asked for there (the screenshot's folder lies
// inside it).
std::string DesktopFolder(const Vorn::Processes::SessionUser& user);

}  // namespace libs::common::utils
