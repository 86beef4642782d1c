// The token operations beyond opening and describing one: other processes' and sessions' tokens,
// duplicates, elevation and integrity, token attributes and privileges.
#include <fcntl.h>
#include <sys/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "privilege_table.h"
#include "process_credentials.h"
#include "system/impl/session_environment.h"
#include "system/impl/system_file.h"
#include "system/impl/user_account.h"
#include "vorn/system/process.h"
#include "vorn/system/session_info.h"
#include "vorn/system/win_token.h"

namespace Vorn {

namespace {

constexpr uint32_t kNoAuditSession = 4294967295u;
// Equals kNoAuditSession, which ReadSessionId turns into 0, so a session number read from the file
// never looks like the failure value.
constexpr uint32_t kFailedSessionId = UINT32_MAX;

std::error_code Success() {
    return std::error_code(0, std::system_category());
}

std::error_code Error(int code) {
    return std::error_code(code, std::system_category());
}

std::error_code LastError() {
    return Error(errno);
}

// The open folder is what a token holds: later reads go through openat on it instead of building
// the path again. On failure the handle is invalid and errno still tells why, which FromProcessId
// relies on.
WinHandle OpenFolder(const std::string& folder) {
    return WinHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The pid a pidfd refers to, from its fdinfo; -1 after the process ended, 0 when fd is no pidfd.
long PidOfPidfd(int fd) {
    auto info = Linux::ReadSystemFile("/proc/self/fdinfo/" + std::to_string(fd), 64 * 1024);
    if (!info) {
        return 0;
    }
    const std::string label = "\nPid:";
    // The added newline lets the label match on the first line too, while still tying it to the
    // start of a line.
    const std::string text = "\n" + *info;
    const size_t at = text.find(label);
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

// The audit session of the token's process; 0 outside every session.
bool ReadSessionId(int folder, uint32_t& sessionId) {
    WinHandle file(::openat(folder, "sessionid", O_RDONLY | O_CLOEXEC));
    if (file.IsInvalid()) {
        return false;
    }
    // Zero-filled and read one byte short, so the text is always terminated for strtoull; the ten
    // digits of the largest 32-bit number fit.
    char text[16] = {};
    const ssize_t count = ::read(file.Get(), text, sizeof(text) - 1);
    if (count <= 0) {
        return false;
    }
    const unsigned long long id = std::strtoull(text, nullptr, 10);
    // The kernel writes 4294967295 for a process without an audit session. That text becomes 0,
    // while "3" stays 3.
    sessionId = id >= kNoAuditSession ? 0 : static_cast<uint32_t>(id);
    return true;
}

// Membership of the built-in Administrators group on Linux.
bool IsAdministratorsMember(const ProcessCredentials& credentials) {
    if (credentials.uid == 0) {
        return true;
    }
    std::vector<gid_t> groups = credentials.groups;
    // The primary group need not be among the supplementary ones, so it is added before the
    // search.
    groups.push_back(credentials.gid);
    // Distributions differ in which of these groups they have. A name without a group is passed
    // over, and one match is enough.
    for (const char* name : {"root", "sudo", "wheel", "admin"}) {
        const auto administrators = Linux::FindGroupId(name);
        if (administrators &&
            std::find(groups.begin(), groups.end(), *administrators) != groups.end()) {
            return true;
        }
    }
    return false;
}

// Asks about the effective set, the one the kernel checks. A capability that is merely permitted
// counts as not held, and so does a failed lookup.
bool HoldsEffective(cap_value_t capability) {
    cap_t capabilities = ::cap_get_proc();
    if (capabilities == nullptr) {
        return false;
    }
    cap_flag_value_t value = CAP_CLEAR;
    const bool held =
        ::cap_get_flag(capabilities, capability, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET;
    ::cap_free(capabilities);
    return held;
}

// Works on a copy of the process's capability state, which takes effect only at cap_set_proc.
// Enabling raises the effective flag of a capability that is already permitted. Disabling clears
// it from all three sets, so a later enable of the same capability ends in EPERM.
std::error_code ChangeCapability(cap_value_t capability, bool enable) {
    if (!CAP_IS_SUPPORTED(capability)) {
        return Error(EINVAL);
    }
    cap_t capabilities = ::cap_get_proc();
    if (capabilities == nullptr) {
        return LastError();
    }
    std::error_code result;
    cap_flag_value_t permitted = CAP_CLEAR;
    ::cap_get_flag(capabilities, capability, CAP_PERMITTED, &permitted);
    if (enable && permitted != CAP_SET) {
        // The original reports success here and leaves the privilege off; a privilege that is
        // not held is a failure.
        result = Error(EPERM);
    } else {
        cap_value_t list[] = {capability};
        if (enable) {
            ::cap_set_flag(capabilities, CAP_EFFECTIVE, 1, list, CAP_SET);
        } else {
            // Effective has to go along with permitted: the kernel refuses a state whose effective
            // set is not contained in its permitted set.
            for (cap_flag_t set : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
                ::cap_set_flag(capabilities, set, 1, list, CAP_CLEAR);
            }
        }
        if (::cap_set_proc(capabilities) != 0) {
            // Read before cap_free, which may change errno.
            result = LastError();
        }
    }
    ::cap_free(capabilities);
    return result;
}

}  // namespace

// Picks the process token when the real and effective ids agree. When either pair differs, the
// thread is acting as someone else, so the token is opened on the thread's own /proc folder and
// marked as not primary.
WinToken WinToken::GetCurrent() {
    uid_t realUser = 0, effectiveUser = 0, savedUser = 0;
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    // These report the calling thread's own ids.
    ::getresuid(&realUser, &effectiveUser, &savedUser);
    ::getresgid(&realGroup, &effectiveGroup, &savedGroup);
    if (realUser == effectiveUser && realGroup == effectiveGroup) {
        return OpenProcessToken();
    }
    // The kernel's thread id, not the pthread handle, names the folder under /proc/self/task.
    const long thread = ::syscall(SYS_gettid);
    WinToken token(OpenFolder("/proc/self/task/" + std::to_string(thread)));
    token.primary_ = false;
    return token;
}

WinToken::Result<WinToken::Pointer> WinToken::FromProcessHandle(NativeHandle processHandle) {
    if (processHandle < 0) {
        return {Error(EBADF), nullptr};
    }
    // The two failures of PidOfPidfd stay apart: 0 becomes EBADF for a descriptor that is no
    // pidfd, and a negative pid becomes ESRCH for a process that has ended.
    const long pid = PidOfPidfd(processHandle);
    if (pid == 0) {
        return {Error(EBADF), nullptr};
    }
    if (pid < 0) {
        return {Error(ESRCH), nullptr};
    }
    return FromProcessId(static_cast<uint32_t>(pid));
}

WinToken::Result<WinToken::Pointer> WinToken::FromProcessId(uint32_t processId) {
    if (processId == 0) {
        return {Error(ENOENT), nullptr};
    }
    // The open folder stays bound to this process. If it ends and its pid is reused, reads through
    // the folder fail instead of describing the newcomer.
    WinHandle folder = OpenFolder("/proc/" + std::to_string(processId));
    if (folder.IsInvalid()) {
        return {LastError(), nullptr};
    }
    return {Success(), std::make_shared<WinToken>(std::move(folder))};
}

WinToken::Result<WinToken::Pointer> WinToken::FromProcess(const Process& process) {
    return FromProcessId(process.GetId());
}

WinToken::Result<WinToken::Pointer> WinToken::FromSession(uint32_t sessionId) {
    for (const auto& session : SessionInfo::EnumerateAll()) {
        if (session->GetId() != sessionId || session->GetUserId() == SessionInfo::kNoUser) {
            continue;
        }
        // A process may end between being listed and being opened, so the first one that still
        // opens supplies the token. ENOENT is returned only when no matching session yields one.
        for (uint64_t pid : Linux::FindSessionProcesses(sessionId, session->GetUserId())) {
            auto token = FromProcessId(static_cast<uint32_t>(pid));
            if (token.second) {
                return token;
            }
        }
    }
    return {Error(ENOENT), nullptr};
}

// Gives the copy its own descriptor on the same /proc folder, so either token can be closed
// without affecting the other. Session and UI access settings are copied by value and diverge
// afterwards. The primary flag comes from the argument, not from this token, and level only has to
// lie in range.
WinToken::Result<WinToken::Pointer> WinToken::Duplicate(bool primary,
                                                        ImpersonationLevel level) const {
    if (!IsValid()) {
        return {Error(EBADF), nullptr};
    }
    if (level < SecurityAnonymous || level > SecurityDelegation) {
        return {Error(EINVAL), nullptr};
    }
    WinHandle copy(::fcntl(Get(), F_DUPFD_CLOEXEC, 0));
    if (copy.IsInvalid()) {
        return {LastError(), nullptr};
    }
    auto token = std::make_shared<WinToken>(std::move(copy));
    token->primary_ = primary;
    token->hasSessionId_ = hasSessionId_;
    token->sessionId_ = sessionId_;
    token->uiAccess_ = uiAccess_;
    return {Success(), token};
}

WinToken::Result<WinToken::Pointer> WinToken::GetLinkedToken() const {
    // A valid token reports ENOENT here, while HasLinkedToken reports success with false for the
    // same state.
    return {Error(IsValid() ? ENOENT : EBADF), nullptr};
}

WinToken::Result<bool> WinToken::HasLinkedToken() const {
    return {IsValid() ? Success() : Error(EBADF), false};
}

WinToken::Result<WinToken::ElevationType> WinToken::GetElevationType() const {
    ProcessCredentials credentials;
    if (auto error = ReadProcessCredentials(Get(), credentials)) {
        return {error, ElevationUnknown};
    }
    return {Success(), credentials.uid == 0 ? ElevationFull : ElevationDefault};
}

// Derived from the uid and the audit session. Uid 1000 is medium; uid 0 in session 3 is high; uid
// 0 with no audit session reads as 0 and is system. The session comes from the file, so a value
// stored by SetSessionId does not change the level.
WinToken::Result<WinToken::IntegrityLevel> WinToken::GetIntegrityLevel() const {
    ProcessCredentials credentials;
    if (auto error = ReadProcessCredentials(Get(), credentials)) {
        return {error, IntegrityUnknown};
    }
    if (credentials.uid != 0) {
        return {Success(), IntegrityMedium};
    }
    uint32_t session = 0;
    if (!ReadSessionId(Get(), session)) {
        return {LastError(), IntegrityUnknown};
    }
    return {Success(), session == 0 ? IntegritySystem : IntegrityHigh};
}

WinToken::Result<bool> WinToken::IsPrimary() const {
    return {IsValid() ? Success() : Error(EBADF), IsValid() && primary_};
}

WinToken::Result<bool> WinToken::GetUIAccess() const {
    return {IsValid() ? Success() : Error(EBADF), IsValid() && uiAccess_};
}

WinToken::Result<uint32_t> WinToken::GetSessionId() const {
    if (!IsValid()) {
        return {Error(EBADF), kFailedSessionId};
    }
    // A number stored through SetInformation, or inherited through Duplicate, takes precedence
    // over the process's audit session.
    if (hasSessionId_) {
        return {Success(), sessionId_};
    }
    uint32_t session = 0;
    if (!ReadSessionId(Get(), session)) {
        return {LastError(), kFailedSessionId};
    }
    return {Success(), session};
}

WinToken::Result<WinSID::SidPointer> WinToken::GetUserSid() const {
    ProcessCredentials credentials;
    if (auto error = ReadProcessCredentials(Get(), credentials)) {
        return {error, nullptr};
    }
    return WinSID::FromString(WinSID::FromUserId(credentials.uid));
}

// Changes only the fields of this object; the process behind the token keeps its session. The
// checks run in a fixed order: EBADF for an invalid token, EINVAL for an unknown class, null data
// or a size other than four bytes, then EPERM without CAP_SYS_ADMIN.
WinToken::Result<bool> WinToken::SetInformation(int informationClass, const void* data,
                                                uint32_t size) {
    if (!IsValid()) {
        return {Error(EBADF), false};
    }
    if ((informationClass != TokenSessionId && informationClass != TokenUIAccess) ||
        data == nullptr || size != sizeof(uint32_t)) {
        return {Error(EINVAL), false};
    }
    if (!HoldsEffective(CAP_SYS_ADMIN)) {
        return {Error(EPERM), false};
    }
    uint32_t value = 0;
    // Copied bytewise because data carries no alignment guarantee.
    std::memcpy(&value, data, sizeof value);
    if (informationClass == TokenSessionId) {
        hasSessionId_ = true;
        sessionId_ = value;
    } else {
        uiAccess_ = value != 0;
    }
    return {Success(), true};
}

WinToken::Result<bool> WinToken::SetSessionId(uint32_t sessionId) {
    return SetInformation(TokenSessionId, &sessionId, sizeof sessionId);
}

WinToken::Result<bool> WinToken::SetUIAccess(bool uiAccess) {
    // Widened to 32 bits because SetInformation accepts exactly four bytes; passing the bool
    // itself would end in EINVAL.
    const uint32_t value = uiAccess ? 1 : 0;
    return SetInformation(TokenUIAccess, &value, sizeof value);
}

WinToken::Result<bool> WinToken::SetPrivilege(const WinPrivilege& privilege, bool enable) {
    ProcessCredentials credentials;
    if (auto error = ReadProcessCredentials(Get(), credentials)) {
        return {error, false};
    }
    // ChangeCapability can alter only the caller's own capabilities, so a token of another process
    // is refused before anything is changed.
    if (credentials.pid != ::getpid()) {
        return {Error(EPERM), false};
    }
    uint32_t number = 0;
    if (!PrivilegeNumberOfLuid(privilege.GetLuid(), number)) {
        return {Error(ENOENT), false};
    }
    // The lookup above has already rejected a LUID without a table entry, so number is used
    // directly to find the capability.
    if (auto error = ChangeCapability(PrivilegeByNumber(number)->capability, enable)) {
        return {error, false};
    }
    return {Success(), true};
}

WinToken::Result<bool> WinToken::SetPrivilege(uint32_t privilegeNumber, bool enable) {
    auto privilege = WinPrivilege::FromId(privilegeNumber);
    if (!privilege.second) {
        return {privilege.first, false};
    }
    return SetPrivilege(*privilege.second, enable);
}

// Needs a raised integrity level first, then membership. Uid 1000 in the sudo group has medium
// integrity and gets false before its groups are looked at. A failed read also gives false, since
// IntegrityUnknown is neither accepted level.
bool WinToken::IsAdministrator() const {
    const auto level = GetIntegrityLevel().second;
    if (level != IntegrityHigh && level != IntegritySystem) {
        return false;
    }
    ProcessCredentials credentials;
    return !ReadProcessCredentials(Get(), credentials) && IsAdministratorsMember(credentials);
}

}  // namespace Vorn
