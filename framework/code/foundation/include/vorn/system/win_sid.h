#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace Vorn {
namespace WinSID {

// The account behind a security identifier.
struct Account {
    std::string user;
    // The name of the machine whose password database holds the account.
    std::string domain;
};

// Security identifiers of the machine's accounts, in their text form: "S-1-22-1-" followed by the
// user id for users, "S-1-22-2-" followed by the group id for groups.
std::string FromUserId(uint32_t uid);
std::string FromGroupId(uint32_t gid);
// False when sid is not the identifier of a user (of a group).
bool ToUserId(const std::string& sid, uint32_t& uid);
bool ToGroupId(const std::string& sid, uint32_t& gid);

// The account of a user or group identifier, from the password or group database. On failure the
// error (system category) and an empty pointer: EINVAL for text that is no such identifier,
// ENOENT for an id that has no entry.
std::pair<std::error_code, std::shared_ptr<Account>> LookupAccount(const std::string& sid);

// Security identifiers in their binary form: a revision byte (1), the count of sub-authorities
// (at most 15), the identifier authority as six big-endian bytes, then each sub-authority as a
// little-endian 32-bit number; 8 + 4 x count bytes in all. The buffer is released with free().
using SidPointer = std::shared_ptr<uint8_t>;

// The well-known identifiers FromWellKnown makes, by the numbers the original platform gives them.
enum WellKnownSidType : int {
    WinNullSid = 0,                    // S-1-0-0
    WinWorldSid = 1,                   // S-1-1-0
    WinLocalSid = 2,                   // S-1-2-0
    WinCreatorOwnerSid = 3,            // S-1-3-0
    WinCreatorGroupSid = 4,            // S-1-3-1
    WinCreatorOwnerServerSid = 5,      // S-1-3-2
    WinCreatorGroupServerSid = 6,      // S-1-3-3
    WinNtAuthoritySid = 7,             // S-1-5
    WinDialupSid = 8,                  // S-1-5-1
    WinNetworkSid = 9,                 // S-1-5-2
    WinBatchSid = 10,                  // S-1-5-3
    WinInteractiveSid = 11,            // S-1-5-4
    WinServiceSid = 12,                // S-1-5-6
    WinAnonymousSid = 13,              // S-1-5-7
    WinProxySid = 14,                  // S-1-5-8
    WinEnterpriseControllersSid = 15,  // S-1-5-9
    WinSelfSid = 16,                   // S-1-5-10
    WinAuthenticatedUserSid = 17,      // S-1-5-11
    WinRestrictedCodeSid = 18,         // S-1-5-12
    WinTerminalServerSid = 19,         // S-1-5-13
    WinRemoteLogonIdSid = 20,          // S-1-5-14
    WinLocalSystemSid = 22,            // S-1-5-18
    WinLocalServiceSid = 23,           // S-1-5-19
    WinNetworkServiceSid = 24,         // S-1-5-20
    WinBuiltinDomainSid = 25,          // S-1-5-32
    WinBuiltinAdministratorsSid = 26,  // S-1-5-32-544
    WinBuiltinUsersSid = 27,           // S-1-5-32-545
    WinBuiltinGuestsSid = 28,          // S-1-5-32-546
    WinBuiltinPowerUsersSid = 29,      // S-1-5-32-547
    WinUntrustedLabelSid = 65,         // S-1-16-0
    WinLowLabelSid = 66,               // S-1-16-4096
    WinMediumLabelSid = 67,            // S-1-16-8192
    WinHighLabelSid = 68,              // S-1-16-12288
    WinSystemLabelSid = 69,            // S-1-16-16384
};

// Failures come back as the error (system category) with an empty pointer or text.
// A copy of the identifier sid points at; EINVAL when it is null or not a well-formed identifier.
std::pair<std::error_code, SidPointer> FromSid(const void* sid);
// The identifier of a user or, failing that, a group of this machine (S-1-22-1-uid, S-1-22-2-gid);
// ENOENT when neither database knows the name.
std::pair<std::error_code, SidPointer> FromAccountName(const std::string& accountName);
// EINVAL for a type outside the list above.
std::pair<std::error_code, SidPointer> FromWellKnown(int type);
// The binary form of a text identifier ("S-1-5-32-544"); EINVAL for text that is none.
std::pair<std::error_code, SidPointer> FromString(const std::string& text);
// The text form: "S-1-", the authority (in hexadecimal after "0x" when it needs more than 32
// bits), then "-" and each sub-authority; EINVAL like FromSid.
std::pair<std::error_code, std::string> ToString(const void* sid);
// Whether both have the same sub-authority count and the same 8 + 4 x count bytes. Two null
// pointers are equal; a null pointer equals no identifier.
bool Equals(const void* first, const void* second);

}  // namespace WinSID
}  // namespace Vorn
