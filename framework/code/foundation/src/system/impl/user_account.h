#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Vorn {
namespace Linux {

struct UserAccount {
    std::string name;
    std::string home;
    std::string shell;  // the login shell; empty when the entry names none
};

// The password database's entry of a user id; nothing when there is none.
std::optional<UserAccount> FindUserAccount(uid_t uid);

// The id of a user or group name from the password or group database; nothing when the name has
// no entry.
std::optional<uid_t> FindUserId(const std::string& name);
std::optional<gid_t> FindGroupId(const std::string& name);

}  // namespace Linux
}  // namespace Vorn
