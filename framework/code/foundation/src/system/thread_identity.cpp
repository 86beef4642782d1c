#include "thread_identity.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Vorn {

namespace {

// The ids -1 leave the real and saved ids as they are.
constexpr long kKeep = -1;

bool SetThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

bool SetThreadEffectiveGroup(gid_t gid) {
    return ::syscall(SYS_setresgid, kKeep, static_cast<long>(gid), kKeep) == 0;
}

bool SetThreadEffectiveUser(uid_t uid) {
    return ::syscall(SYS_setresuid, kKeep, static_cast<long>(uid), kKeep) == 0;
}

std::vector<gid_t> CurrentGroups() {
    // getgroups, geteuid and getegid are plain system calls: they answer for this thread.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) != count) {
        groups.clear();
    }
    return groups;
}

}  // namespace

bool ThreadIdentity::SwitchTo(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    if (switched_) {
        return false;
    }
    ownUser_ = ::geteuid();
    ownGroup_ = ::getegid();
    ownGroups_ = CurrentGroups();
    // Groups first: once the user id is switched the thread may no longer change them.
    if (!SetThreadGroups(groups)) {
        return false;
    }
    if (!SetThreadEffectiveGroup(gid)) {
        SetThreadGroups(ownGroups_);
        return false;
    }
    if (!SetThreadEffectiveUser(uid)) {
        SetThreadEffectiveGroup(ownGroup_);
        SetThreadGroups(ownGroups_);
        return false;
    }
    switched_ = true;
    return true;
}

void ThreadIdentity::Restore() {
    if (!switched_) {
        return;
    }
    // The user id first, which gives back the right to change the groups.
    SetThreadEffectiveUser(ownUser_);
    SetThreadEffectiveGroup(ownGroup_);
    SetThreadGroups(ownGroups_);
    switched_ = false;
}

}  // namespace Vorn
