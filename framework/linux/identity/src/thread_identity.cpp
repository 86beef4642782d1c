#include "vorn/identity/thread_identity.h"

#include <unistd.h>

#include <cstring>

#include "thread_credentials.h"

namespace Vorn {

namespace Credentials = ThreadCredentials;

namespace {

bool ReadGroups(std::vector<gid_t>& groups) {
    const int count = getgroups(0, nullptr);
    if (count < 0) {
        return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return count == 0 || getgroups(count, groups.data()) == count;
}

// Groups and group ids first: each step needs a capability that a user's effective id takes away.
// The file-system user comes last, with the capabilities raised again after the effective user,
// since a thread whose effective user and file-system user differ may be put back too (a thread
// that checks files as one account while it acts as another).
void TakeBack(const ThreadIdentity& identity) {
    Credentials::RaiseCapabilities(identity.capabilities);
    Credentials::SetGroups(identity.groups.data(), identity.groups.size());
    Credentials::SetEffectiveGroup(identity.effectiveGroup);
    Credentials::SetFileSystemGroup(identity.fileSystemGroup);
    Credentials::SetEffectiveUser(identity.effectiveUser);
    Credentials::RaiseCapabilities(identity.capabilities);
    Credentials::SetFileSystemUser(identity.fileSystemUser);
    // Every change of ids above may have raised or dropped effective capabilities.
    Credentials::WriteCapabilities(identity.capabilities);
}

}  // namespace

bool operator==(const ThreadIdentity& one, const ThreadIdentity& other) {
    return one.realUser == other.realUser && one.effectiveUser == other.effectiveUser &&
           one.savedUser == other.savedUser && one.fileSystemUser == other.fileSystemUser &&
           one.realGroup == other.realGroup && one.effectiveGroup == other.effectiveGroup &&
           one.savedGroup == other.savedGroup && one.fileSystemGroup == other.fileSystemGroup &&
           one.groups == other.groups &&
           std::memcmp(one.capabilities, other.capabilities, sizeof one.capabilities) == 0;
}

bool ReadThreadIdentity(ThreadIdentity& identity) {
    identity.fileSystemUser = Credentials::FileSystemUser();
    identity.fileSystemGroup = Credentials::FileSystemGroup();
    return getresuid(&identity.realUser, &identity.effectiveUser, &identity.savedUser) == 0 &&
           getresgid(&identity.realGroup, &identity.effectiveGroup, &identity.savedGroup) == 0 &&
           ReadGroups(identity.groups) && Credentials::ReadCapabilities(identity.capabilities);
}

bool PutBackThreadIdentity(const ThreadIdentity& identity) {
    TakeBack(identity);
    ThreadIdentity now;
    return ReadThreadIdentity(now) && now == identity;
}

}  // namespace Vorn
