/*
 * Looks up an account's own and supplementary groups, growing each buffer until the answer fits.
 */
#include <grp.h>
#include <pwd.h>

#include <cerrno>

#include "vorn/identity/file_system_identity.h"

namespace Vorn {

bool GroupsOfUser(uid_t uid, gid_t& primaryGroup, std::vector<gid_t>& groups) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles from 4096 bytes up to 1 MiB.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) {
        return false;
    }
    primaryGroup = found->pw_gid;
    int count = 32;
    groups.resize(static_cast<size_t>(count));
    // A negative result leaves the needed number in `count`, which sizes the next try.
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
    }
    groups.resize(static_cast<size_t>(count));
    return true;
}

}  // namespace Vorn
