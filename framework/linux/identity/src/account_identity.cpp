#include "vorn/identity/account_identity.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace Vorn {

namespace {

// Every change of a thread's effective or file-system ids makes the whole process non-dumpable,
// the kernel's guard for a program that changes identity; left so, the process could never write
// a core or be inspected again. The first thread to switch notes the setting, the last to come
// back restores it.
std::mutex dumpableMutex;
int switchedThreads = 0;
int dumpableBefore = -1;

void NoteSwitch() {
    std::lock_guard<std::mutex> lock(dumpableMutex);
    if (switchedThreads++ == 0) {
        dumpableBefore = prctl(PR_GET_DUMPABLE);
    }
}

void NoteReturn() {
    std::lock_guard<std::mutex> lock(dumpableMutex);
    if (--switchedThreads == 0 && dumpableBefore >= 0) {
        prctl(PR_SET_DUMPABLE, dumpableBefore);
    }
}

// The raw system calls act on the calling thread alone; the C library's setgroups, setresuid and
// their kin (and libcap where it broadcasts) would change every thread of the process.
bool ThreadCapabilities(__user_cap_data_struct* data, bool write) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(write ? SYS_capset : SYS_capget, &header, data) == 0;
}

bool SetThreadGroups(const std::vector<gid_t>& groups) {
    return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

std::vector<gid_t> ThreadGroups() {
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) != count) {
        groups.clear();
    }
    return groups;
}

// -1 leaves the real and saved ids as they are.
constexpr long kKeep = -1;

// setresuid and setresgid make the file-system id the new effective one as well.
bool SetEffectiveUser(uid_t uid) {
    return syscall(SYS_setresuid, kKeep, static_cast<long>(uid), kKeep) == 0;
}

bool SetEffectiveGroup(gid_t gid) {
    return syscall(SYS_setresgid, kKeep, static_cast<long>(gid), kKeep) == 0;
}

// setfsuid and setfsgid answer with the id before the call; an invalid id changes nothing and
// tells the current one.
constexpr long kAskOnly = -1;

bool SetFileSystemUser(uid_t uid) {
    syscall(SYS_setfsuid, static_cast<long>(uid));
    return syscall(SYS_setfsuid, kAskOnly) == static_cast<long>(uid);
}

bool SetFileSystemGroup(gid_t gid) {
    syscall(SYS_setfsgid, static_cast<long>(gid));
    return syscall(SYS_setfsgid, kAskOnly) == static_cast<long>(gid);
}

bool TakeIds(uid_t uid, gid_t gid, IdentityReach reach) {
    if (reach == IdentityReach::Effective) {
        return SetEffectiveGroup(gid) && SetEffectiveUser(uid);
    }
    return SetFileSystemGroup(gid) && SetFileSystemUser(uid);
}

// A thread that acts for the account already (an outer scope, or a program that runs as it) keeps
// its identity: a second switch could not take on the groups without the capabilities the first
// gave up, and its return would end the outer scope's identity too.
bool ActsAs(uid_t uid, gid_t gid, IdentityReach reach) {
    const bool files = syscall(SYS_setfsuid, kAskOnly) == static_cast<long>(uid) &&
                       syscall(SYS_setfsgid, kAskOnly) == static_cast<long>(gid);
    return files && (reach == IdentityReach::FileSystem || (geteuid() == uid && getegid() == gid));
}

bool DropEffectiveCapabilities(const __user_cap_data_struct* own) {
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    for (std::size_t index = 0; index < _LINUX_CAPABILITY_U32S_3; ++index) {
        none[index] = own[index];
        none[index].effective = 0;
    }
    return ThreadCapabilities(none, true);
}

}  // namespace

AccountIdentity::AccountIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                 IdentityReach reach) {
    if (ActsAs(uid, gid, reach)) {
        taken_ = true;
        return;
    }
    if (!ThreadCapabilities(ownCapabilities_, false)) {
        return;
    }
    ownUser_ = geteuid();
    ownGroup_ = getegid();
    ownGroups_ = ThreadGroups();
    switched_ = true;
    NoteSwitch();
    // Groups first and the user last: each step needs a capability that the user's ids take away.
    taken_ = SetThreadGroups(groups) && TakeIds(uid, gid, reach) &&
             DropEffectiveCapabilities(ownCapabilities_);
}

AccountIdentity::~AccountIdentity() {
    if (!switched_) {
        return;
    }
    // The capabilities first, which give back the right to change ids and groups. Taking the own
    // effective ids again makes them the file-system ids too, whichever reach was taken; when the
    // effective user becomes root again the kernel raises every permitted capability, so the own
    // capabilities are set once more at the end.
    ThreadCapabilities(ownCapabilities_, true);
    SetEffectiveUser(ownUser_);
    SetEffectiveGroup(ownGroup_);
    SetThreadGroups(ownGroups_);
    ThreadCapabilities(ownCapabilities_, true);
    NoteReturn();
}

}  // namespace Vorn
