#include "vorn/identity/program_identity.h"

#include <unistd.h>

#include "thread_credentials.h"

namespace Vorn {

namespace Credentials = ThreadCredentials;

ProgramIdentity ReadProgramIdentity() {
    ProgramIdentity identity;
    identity.user = geteuid();
    identity.group = getegid();
    const int count = getgroups(ProgramIdentity::kMostGroups, identity.groups);
    identity.groupsKept = count >= 0;
    identity.groupCount = count > 0 ? static_cast<std::size_t>(count) : 0;
    return identity;
}

bool ReturnToProgramIdentity(const ProgramIdentity& identity) {
    Credentials::Capabilities held = {};
    if (!Credentials::ReadCapabilities(held) || !Credentials::RaiseCapabilities(held)) {
        return false;
    }
    const bool groups =
        !identity.groupsKept || Credentials::SetGroups(identity.groups, identity.groupCount);
    // The effective ids bring the file-system ids along; the group first, while the user's
    // effective id has not yet taken the capabilities away (it gives them back for root).
    return Credentials::SetEffectiveGroup(identity.group) &&
           Credentials::SetEffectiveUser(identity.user) && groups;
}

}  // namespace Vorn
