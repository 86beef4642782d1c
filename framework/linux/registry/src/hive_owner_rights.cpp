#include "hive_owner_rights.h"

#include <unistd.h>

#include <string>

#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {

HiveOwnerRights::HiveOwnerRights(const std::optional<AccountRights>& actAs) {
    if (!actAs || geteuid() == actAs->uid) {
        return;  // this process's own hive, or a thread that already is the account
    }
    identity_.emplace(actAs->uid, actAs->gid, actAs->groups);
    if (!identity_->Taken()) {
        identity_.reset();
        throw RegistryError(ErrorKind::AccessDenied, "cannot take on the file rights of account " +
                                                         std::to_string(actAs->uid) +
                                                         " to reach its registry hive");
    }
}

}  // namespace Vorn::Registry
