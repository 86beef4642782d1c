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
    // The folder that holds every account's folder of its own (VORN_REGISTRY_DIR/users), or
    // empty. It and the folders above it are made for the process that makes them, written by it
    // alone, so that no account can make another's folder first; only the hive's own folder below
    // it is made for the hive's owner.
    std::string sharedFolder;
    // Where an earlier layout kept the hive (VORN_REGISTRY_DIR/users/<uid>.db), or empty: a hive
    // found there is moved to `path` when it is trusted.
    std::string earlierPath;
};

// The folder named by VORN_REGISTRY_DIR, or empty when the system places are used.
std::string RegistryFolderOverride();
// HKEY_LOCAL_MACHINE: written by root, read by all. Trusted: root, and the reading account itself.
HiveFile MachineHiveFile();
// HKEY_CURRENT_USER of one account, in that account's data folder; with VORN_REGISTRY_DIR, in
// users/<uid>/user.db, a folder of that account's own.
HiveFile UserHiveFile(uid_t uid);

}  // namespace Vorn::Registry
