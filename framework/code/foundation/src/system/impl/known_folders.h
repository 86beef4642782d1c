#pragma once

#include <optional>
#include <string>

#include "system/impl/environment_block.h"

namespace Vorn {
namespace Linux {

// The value of one XDG_*_DIR line of user-dirs.dirs ("$HOME/Desktop" or an absolute path), with
// $HOME replaced; nothing when the key is missing or its value is neither.
std::optional<std::string> ParseUserDir(const std::string& userDirsText, const std::string& key,
                                        const std::string& home);

// The Linux folder behind a Windows known-folder id (its text with or without braces, any case):
// the XDG user folders for Desktop, Documents, Downloads, Music, Pictures, Videos, Templates and
// Public, the derived variables for the profile and application-data folders. Nothing for an id
// this system does not know.
std::optional<std::string> ResolveKnownFolder(const std::string& folderId,
                                              const EnvironmentBlock& block,
                                              const AccountHome& accountHome);

}  // namespace Linux
}  // namespace Vorn
