#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// Writes the bytes to the file with the rights of `user` alone: missing folders of its path are
// made, and the file is written beside its place and renamed into it, all with the user's file
// rights (Vorn::Processes::RunWithUserRights). So a folder the user controls can never steer a
// write of this service elsewhere. False when any step fails; then no file is left at the path.
bool WriteFileAsUser(const Vorn::Processes::SessionUser& user, const std::string& path,
                     const std::vector<uint8_t>& bytes);

}  // namespace libs::common::utils
