#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

namespace Vorn::Platform {

// Makes `folder` with exactly `mode` when missing and sets a folder of this account's own to it
// (through a descriptor, so that nothing put in its place is touched; the umask must not narrow
// it). Fails with EPERM when the folder is not this account's own or is a link or no folder;
// `why` then names it and says what to do.
std::error_code PrepareOwnFolder(const std::string& folder, mode_t mode, std::string& why);

// True when `folder` is a folder (not a link) of account `owner` that no other account may
// write, or, with `stickyWillDo`, one that others may write only under the sticky bit.
bool IsFolderOf(const std::string& folder, uid_t owner, bool stickyWillDo = false);

}  // namespace Vorn::Platform
