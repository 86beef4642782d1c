/*
 * Translates Windows privilege names and identifiers into Linux capabilities through one constant
 * table. The position of a row is the privilege's number, so PrivilegeNumberOfLuid or
 * PrivilegeNumberOfName yields a number and PrivilegeByNumber turns it into the entry. The order
 * of the rows is therefore part of the contract: moving one changes the number and the identifier
 * it answers to. Several privileges share a capability, so the table cannot be read backwards to a
 * single name.
 */
#include "privilege_table.h"

#include <strings.h>

namespace Vorn {

namespace {

// Where Linux splits a power more finely or not at all, the capability that guards the nearest
// operation stands in (see the table in docs/DEVELOPING.md).
const PrivilegeEntry kPrivileges[kPrivilegeCount] = {
    {"SeCreateTokenPrivilege", CAP_SETUID},
    {"SeAssignPrimaryTokenPrivilege", CAP_SETUID},
    {"SeLockMemoryPrivilege", CAP_IPC_LOCK},
    {"SeIncreaseQuotaPrivilege", CAP_SYS_RESOURCE},
    {"SeUnsolicitedInputPrivilege", CAP_SYS_TTY_CONFIG},
    {"SeMachineAccountPrivilege", CAP_SYS_ADMIN},
    {"SeTcbPrivilege", CAP_SYS_ADMIN},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL},
    {"SeTakeOwnershipPrivilege", CAP_CHOWN},
    {"SeLoadDriverPrivilege", CAP_SYS_MODULE},
    {"SeSystemProfilePrivilege", CAP_SYS_ADMIN},
    {"SeSystemtimePrivilege", CAP_SYS_TIME},
    {"SeProfileSingleProcessPrivilege", CAP_SYS_PTRACE},
    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeCreatePagefilePrivilege", CAP_SYS_ADMIN},
    {"SeCreatePermanentPrivilege", CAP_IPC_OWNER},
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},
    {"SeAuditPrivilege", CAP_AUDIT_WRITE},
    {"SeSystemEnvironmentPrivilege", CAP_SYS_ADMIN},
    {"SeChangeNotifyPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRemoteShutdownPrivilege", CAP_SYS_BOOT},
    {"SeUndockPrivilege", CAP_SYS_ADMIN},
    {"SeSyncAgentPrivilege", CAP_DAC_READ_SEARCH},
    {"SeEnableDelegationPrivilege", CAP_SYS_ADMIN},
    {"SeManageVolumePrivilege", CAP_SYS_ADMIN},
    {"SeImpersonatePrivilege", CAP_SETUID},
    {"SeCreateGlobalPrivilege", CAP_IPC_OWNER},
    {"SeTrustedCredManAccessPrivilege", CAP_SYS_ADMIN},
    {"SeRelabelPrivilege", CAP_MAC_ADMIN},
    {"SeIncreaseWorkingSetPrivilege", CAP_IPC_LOCK},
    {"SeTimeZonePrivilege", CAP_SYS_TIME},
    {"SeCreateSymbolicLinkPrivilege", CAP_FOWNER},
    {"SeDelegateSessionUserImpersonatePrivilege", CAP_SETUID},
};

}  // namespace

// Numbers run from 0 to 35. The pointer leads into the static table, so it stays valid and must
// not be freed.
const PrivilegeEntry* PrivilegeByNumber(uint32_t number) {
    return number < kPrivilegeCount ? &kPrivileges[number] : nullptr;
}

// Identifiers count from one and numbers from zero: a low half of 20 gives 19, the row of
// SeDebugPrivilege, while 0 and 37 are refused. On false, number is left untouched.
bool PrivilegeNumberOfLuid(const Luid& luid, uint32_t& number) {
    if (luid.highPart != 0 || luid.lowPart == 0 || luid.lowPart > kPrivilegeCount) {
        return false;
    }
    number = luid.lowPart - 1;
    return true;
}

// Scans the rows in order and leaves number untouched when none matches. The name must not be
// null, because strcasecmp reads it.
bool PrivilegeNumberOfName(const char* name, uint32_t& number) {
    for (uint32_t index = 0; index < kPrivilegeCount; ++index) {
        if (::strcasecmp(kPrivileges[index].name, name) == 0) {
            number = index;
            return true;
        }
    }
    return false;
}

}  // namespace Vorn
