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

}  // namespace WinSID
}  // namespace Vorn
