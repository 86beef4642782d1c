#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Vorn::Registry {

// Where a hive lives and whom it may belong to. A hive steers the programs that read it, so it is
// only read when its file and folder belong to one of `trustedOwners` and nobody else may write
// them.
struct HiveFile {
    std::string path;
    uid_t owner = 0;                   // the account a newly created file is given to
    std::vector<uid_t> trustedOwners;  // accounts whose files are believed
    bool privateToOwner = false;       // user hives: readable by their owner only
};

// The folder named by VORN_REGISTRY_DIR, or empty when the system places are used.
std::string RegistryFolderOverride();
// HKEY_LOCAL_MACHINE: written by root, read by all. Trusted: root, and the reading account itself.
HiveFile MachineHiveFile();
// HKEY_CURRENT_USER of one account, in that account's data folder.
HiveFile UserHiveFile(uid_t uid);

}  // namespace Vorn::Registry
