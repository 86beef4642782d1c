#pragma once

#include <sys/types.h>

#include <vector>

#include "vorn/identity/account_identity.h"

namespace Vorn {

// The calling thread checks file access as one account alone while it lives (AccountIdentity
// with IdentityReach::FileSystem).
class FileSystemIdentity : public AccountIdentity {
public:
    FileSystemIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
        : AccountIdentity(uid, gid, groups, IdentityReach::FileSystem) {}
};

// The account's own group and its supplementary groups from the group database (the own group
// among them); false when the account has no password entry.
bool GroupsOfUser(uid_t uid, gid_t& primaryGroup, std::vector<gid_t>& groups);

}  // namespace Vorn
