#pragma once

#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "vorn/system/win_handle.h"
#include "vorn/system/win_privilege.h"
#include "vorn/system/win_sid.h"

namespace Vorn {

class Process;

// The credentials of a process. The handle is a descriptor of the process's /proc folder (of one
// thread's folder for a thread's token), so the answers are those of the process as it is when
// asked. Operations that can fail return the error (system category, 0 on success) with a value;
// every one of them reports EBADF for a token without a handle.
class WinToken {
public:
    template <typename T>
    using Result = std::pair<std::error_code, T>;
    using Pointer = std::shared_ptr<WinToken>;

    // What GetInformation reports, and the form it writes into the buffer.
    enum InformationClass : int {
        TokenUser = 1,          // the effective user's identifier, "S-1-22-1-<uid>"
        TokenGroups = 2,        // the supplementary groups' identifiers, one a line
        TokenPrivileges = 3,    // the capability sets in the text form of cap_to_text(3)
        TokenOwner = 4,         // as TokenUser
        TokenPrimaryGroup = 5,  // the effective group's identifier, "S-1-22-2-<gid>"
        TokenSessionId = 12,    // SetInformation only: a 32-bit session id
        TokenUIAccess = 26,     // SetInformation only: a 32-bit flag
    };
    enum ElevationType : uint32_t {
        ElevationDefault = 0,
        ElevationFull = 1,
        ElevationLimited = 2,
        ElevationUnknown = 3,
    };
    enum IntegrityLevel : uint32_t {
        IntegrityUntrusted = 0,
        IntegrityLow = 1,
        IntegrityMedium = 2,
        IntegrityMediumPlus = 3,
        IntegrityHigh = 4,
        IntegritySystem = 5,
        IntegrityProtectedProcess = 6,
        IntegrityUnknown = 7,
    };
    enum ImpersonationLevel : int {
        SecurityAnonymous = 0,
        SecurityIdentification = 1,
        SecurityImpersonation = 2,
        SecurityDelegation = 3,
    };

    WinToken() = default;
    explicit WinToken(WinHandle handle) : handle_(std::move(handle)) {}
    WinToken(WinToken&& other) noexcept = default;
    WinToken& operator=(WinToken&& other) noexcept = default;
    ~WinToken() = default;

    // The raw handle; invalid for an empty token.
    NativeHandle Get() const { return handle_.Get(); }
    NativeHandle GetHandle() const { return handle_.Get(); }
    bool IsValid() const { return !handle_.IsInvalid(); }

    // The token of the running process; empty when it cannot be opened.
    static WinToken OpenProcessToken();
    // The calling thread's own token (not a primary one) while the thread acts as another user
    // (its effective user or group differs from its real one, as in an Impersonation scope), else
    // the process token; empty when the thread's folder cannot be opened.
    static WinToken GetCurrent();
    // The token of the process a pidfd refers to; EBADF for a descriptor that is no pidfd, ESRCH
    // when its process has ended.
    static Result<Pointer> FromProcessHandle(NativeHandle processHandle);
    // ENOENT for a process id that names no running process.
    static Result<Pointer> FromProcessId(uint32_t processId);
    static Result<Pointer> FromProcess(const Process& process);
    // The token of the user of a login session (Vorn::SessionInfo ids), taken from the session's
    // first process of that user; ENOENT when no such session or process exists.
    static Result<Pointer> FromSession(uint32_t sessionId);
    // A new token of the same process; EINVAL for a level outside 0 to 3.
    Result<Pointer> Duplicate(bool primary, ImpersonationLevel level) const;
    // Linux has no pairs of full and limited tokens: GetLinkedToken reports ENOENT, HasLinkedToken
    // false with no error.
    Result<Pointer> GetLinkedToken() const;
    Result<bool> HasLinkedToken() const;

    // Full for a token whose effective user is root, Default for others; Unknown on failure.
    Result<ElevationType> GetElevationType() const;
    // Root outside every login session (a system service): System; root in a session: High;
    // every other user: Medium. Unknown on failure.
    Result<IntegrityLevel> GetIntegrityLevel() const;
    // Tokens that are opened are primary; GetCurrent's thread token and duplicates made as
    // impersonation tokens are not.
    Result<bool> IsPrimary() const;
    // The flag last set on this token object; false until then.
    Result<bool> GetUIAccess() const;
    // The session id last set on this token object, else the process's login session (0 outside
    // every session); UINT32_MAX on failure.
    Result<uint32_t> GetSessionId() const;
    // The effective user's identifier in binary form.
    Result<WinSID::SidPointer> GetUserSid() const;

    // Sets TokenSessionId or TokenUIAccess (a 4-byte value) on this token object. Like its
    // original, it takes the power of SeTcbPrivilege (CAP_SYS_ADMIN in the calling thread's
    // effective set): EPERM without it; EINVAL for another class, a null value or another size.
    Result<bool> SetInformation(int informationClass, const void* data, uint32_t size);
    Result<bool> SetSessionId(uint32_t sessionId);
    Result<bool> SetUIAccess(bool uiAccess);
    // Enables the privilege's capability in the effective set, or removes it from the effective,
    // permitted and inheritable sets for good. Linux keeps capabilities per thread and lets a
    // process change only its own, so this changes the calling thread, and only for a token of
    // the calling process (EPERM otherwise). Enabling a capability the thread does not hold
    // fails with EPERM; ENOENT for an identifier that names no privilege.
    Result<bool> SetPrivilege(const WinPrivilege& privilege, bool enable);
    Result<bool> SetPrivilege(uint32_t privilegeNumber, bool enable);

    // Whether the token's integrity is High or System and its user is a member of the built-in
    // Administrators group: root, or a member of group 0, "sudo", "wheel" or "admin".
    bool IsAdministrator() const;

    // Replaces buffer with the requested information of the token (see InformationClass). The
    // error (system category) and false on failure: EBADF for an empty token, EINVAL for an
    // unknown class.
    static std::pair<std::error_code, bool> GetInformation(NativeHandle token, int informationClass,
                                                           std::vector<uint8_t>& buffer);

    // The account of the token's user.
    std::pair<std::error_code, std::shared_ptr<WinSID::Account>> GetUserAccount() const;

private:
    WinHandle handle_;
    bool primary_ = true;
    bool hasSessionId_ = false;
    uint32_t sessionId_ = 0;
    bool uiAccess_ = false;
};

}  // namespace Vorn
