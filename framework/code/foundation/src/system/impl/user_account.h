#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Vorn {
namespace Linux {

struct UserAccount {
    std::string name;
    std::string home;
};

// The password database's entry of a user id; nothing when there is none.
std::optional<UserAccount> FindUserAccount(uid_t uid);

}  // namespace Linux
}  // namespace Vorn
