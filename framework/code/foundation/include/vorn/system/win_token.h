#pragma once

#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "vorn/system/win_handle.h"
#include "vorn/system/win_sid.h"

namespace Vorn {

// The credentials of a process. The handle is a descriptor of the process's /proc folder, so the
// answers are those of the process as it is when asked.
class WinToken {
public:
    // What GetInformation reports, and the form it writes into the buffer.
    enum InformationClass : int {
        TokenUser = 1,          // the effective user's identifier, "S-1-22-1-<uid>"
        TokenGroups = 2,        // the supplementary groups' identifiers, one a line
        TokenPrivileges = 3,    // the capability sets in the text form of cap_to_text(3)
        TokenOwner = 4,         // as TokenUser
        TokenPrimaryGroup = 5,  // the effective group's identifier, "S-1-22-2-<gid>"
    };

    WinToken() = default;
    explicit WinToken(WinHandle handle) : handle_(std::move(handle)) {}
    WinToken(WinToken&& other) noexcept = default;
    WinToken& operator=(WinToken&& other) noexcept = default;
    ~WinToken() = default;

    // The raw handle; invalid for an empty token.
    NativeHandle Get() const { return handle_.Get(); }
    bool IsValid() const { return !handle_.IsInvalid(); }

    // The token of the running process; empty when it cannot be opened.
    static WinToken OpenProcessToken();

    // Replaces buffer with the requested information of the token (see InformationClass). The
    // error (system category) and false on failure: EBADF for an empty token, EINVAL for an
    // unknown class.
    static std::pair<std::error_code, bool> GetInformation(NativeHandle token, int informationClass,
                                                           std::vector<uint8_t>& buffer);

    // The account of the token's user.
    std::pair<std::error_code, std::shared_ptr<WinSID::Account>> GetUserAccount() const;

private:
    WinHandle handle_;
};

}  // namespace Vorn
