#include "vorn/identity/file_system_identity.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace Vorn {

namespace {

// Every change of a thread's file-system ids makes the whole process non-dumpable, the kernel's
// guard for a program that changes identity; left so, the process could never write a core or be
// inspected again. The first thread to switch notes the setting, the last to come back restores
// it.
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

// The raw system calls act on the calling thread alone; the C library's setgroups (and libcap
// where it broadcasts) would change every thread of the process.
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

// A thread that acts for the account already (an outer scope, or a program that runs as it) keeps
// its identity: a second switch could not take on the groups without the capabilities the first
// gave up, and its return would end the outer scope's identity too.
bool ActsAs(uid_t uid, gid_t gid) {
    return syscall(SYS_setfsuid, kAskOnly) == static_cast<long>(uid) &&
           syscall(SYS_setfsgid, kAskOnly) == static_cast<long>(gid);
}

}  // namespace

FileSystemIdentity::FileSystemIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    if (ActsAs(uid, gid)) {
        taken_ = true;
        return;
    }
    capabilitiesRead_ = ThreadCapabilities(ownCapabilities_, false);
    if (!capabilitiesRead_) {
        return;
    }
    ownGroups_ = ThreadGroups();
    NoteSwitch();
    // Groups first: they need CAP_SETGID, which the thread gives up last.
    if (!SetThreadGroups(groups) || !SetFileSystemGroup(gid) || !SetFileSystemUser(uid)) {
        return;
    }
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    for (std::size_t index = 0; index < _LINUX_CAPABILITY_U32S_3; ++index) {
        none[index] = ownCapabilities_[index];
        none[index].effective = 0;
    }
    taken_ = ThreadCapabilities(none, true);
}

FileSystemIdentity::~FileSystemIdentity() {
    if (!capabilitiesRead_) {
        return;
    }
    // The capabilities first, which give back the right to change the groups; the effective ids
    // are this thread's own, which it may always take as file-system ids again.
    ThreadCapabilities(ownCapabilities_, true);
    SetFileSystemUser(geteuid());
    SetFileSystemGroup(getegid());
    SetThreadGroups(ownGroups_);
    NoteReturn();
}

}  // namespace Vorn
