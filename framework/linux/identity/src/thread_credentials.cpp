/*
 * Reads and changes the calling thread's ids, groups and capabilities through raw system calls,
 * and reports each result as a bool or an id. The capability helpers build a changed copy and hand
 * it to one shared write, while the file-system setters confirm their work by asking for the id
 * afterwards.
 */
#include "thread_credentials.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Vorn::ThreadCredentials {

namespace {

// -1 leaves the real and saved ids as they are.
constexpr long kKeep = -1;

// setfsuid and setfsgid answer with the id before the call; an invalid id changes nothing and
// tells the current one.
constexpr long kAskOnly = -1;

// Only the effective set differs from the input: with permitted 0xC0, raising writes effective
// 0xC0 and lowering writes 0. The permitted set stays, so a lowered thread can raise itself again.
bool WriteWithEffective(const Capabilities& capabilities, bool raised) {
    Capabilities changed = {};
    for (std::size_t index = 0; index < _LINUX_CAPABILITY_U32S_3; ++index) {
        changed[index] = capabilities[index];
        changed[index].effective = raised ? capabilities[index].permitted : 0;
    }
    return WriteCapabilities(changed);
}

}  // namespace

bool ReadCapabilities(Capabilities& capabilities) {
    // Pid 0 in the header means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, capabilities) == 0;
}

bool WriteCapabilities(const Capabilities& capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, capabilities) == 0;
}

bool RaiseCapabilities(const Capabilities& capabilities) {
    return WriteWithEffective(capabilities, true);
}

bool LowerCapabilities(const Capabilities& capabilities) {
    return WriteWithEffective(capabilities, false);
}

bool SetGroups(const gid_t* groups, std::size_t count) {
    return syscall(SYS_setgroups, count, groups) == 0;
}

bool SetEffectiveUser(uid_t uid) {
    return syscall(SYS_setresuid, kKeep, static_cast<long>(uid), kKeep) == 0;
}

bool SetEffectiveGroup(gid_t gid) {
    return syscall(SYS_setresgid, kKeep, static_cast<long>(gid), kKeep) == 0;
}

bool SetFileSystemUser(uid_t uid) {
    syscall(SYS_setfsuid, static_cast<long>(uid));
    // setfsuid reports no error, so reading the id back is the only way to notice a refusal.
    return FileSystemUser() == uid;
}

bool SetFileSystemGroup(gid_t gid) {
    syscall(SYS_setfsgid, static_cast<long>(gid));
    return FileSystemGroup() == gid;
}

uid_t FileSystemUser() {
    return static_cast<uid_t>(syscall(SYS_setfsuid, kAskOnly));
}

gid_t FileSystemGroup() {
    return static_cast<gid_t>(syscall(SYS_setfsgid, kAskOnly));
}

}  // namespace Vorn::ThreadCredentials
