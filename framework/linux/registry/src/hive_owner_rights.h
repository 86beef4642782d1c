#pragma once

#include <optional>

#include "vorn/identity/file_system_identity.h"
#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// While it lives, the calling thread works on a hive's files with the file rights of the account
// it reaches the hive for (HiveFile::actAs), and with its own where there is none. Every step that
// touches a hive's files (SQLite's own opens of the log and journal among them) runs in one.
class HiveOwnerRights {
public:
    // Throws AccessDenied when the account's rights cannot be taken on.
    explicit HiveOwnerRights(const std::optional<AccountRights>& actAs);
    HiveOwnerRights(const HiveOwnerRights&) = delete;
    HiveOwnerRights& operator=(const HiveOwnerRights&) = delete;

private:
    std::optional<FileSystemIdentity> identity_;
};

}  // namespace Vorn::Registry
