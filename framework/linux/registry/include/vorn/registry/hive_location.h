#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Vorn::Registry {

// The file rights of one account: its ids and groups.
struct AccountRights {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Where a hive lives and whom it may belong to. A hive steers the programs that read it, so it is
// only read when its file and folder belong to one of `trustedOwners` and nobody else may write
// them.
struct HiveFile {
    std::string path;
    uid_t owner = 0;                   // the account the hive belongs to
    std::vector<uid_t> trustedOwners;  // accounts whose files are believed
    bool privateToOwner = false;       // user hives: readable by their owner only
    // The folder that holds every account's folder of its own (VORN_REGISTRY_DIR/users), or
    // empty. It and the folders above it are made for the process that makes them, and must be
    // written by their owner alone, so that no account can make another's folder first; only the
    // hive's own folder below it is made for the hive's owner.
    std::string sharedFolder;
    // Set when this process reaches the hive of another account (root reaching a user's hive):
    // every file of the hive is then made, opened and used with that account's file rights, so
    // that the kernel checks the account's rights at each step, a link the account planted leads
    // nowhere the account could not go itself, and nothing is handed over afterwards.
    std::optional<AccountRights> actAs;
};

// The folder named by VORN_REGISTRY_DIR, or empty when the system places are used.
std::string RegistryFolderOverride();
// HKEY_LOCAL_MACHINE: written by root, read by all. Trusted: root, and the reading account itself.
HiveFile MachineHiveFile();
// HKEY_CURRENT_USER of one account, in that account's data folder; with VORN_REGISTRY_DIR, in
// users/<uid>/user.db, a folder of that account's own. Reached by root for another account, it is
// used with that account's file rights (HiveFile::actAs).
HiveFile UserHiveFile(uid_t uid);

}  // namespace Vorn::Registry
