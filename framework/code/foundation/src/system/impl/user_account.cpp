#include "system/impl/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Vorn {
namespace Linux {

std::optional<UserAccount> FindUserAccount(uid_t uid) {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* result = nullptr;
    int error = 0;
    // Entries from network directories can be larger than the suggested size.
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || result == nullptr) {
        return std::nullopt;
    }
    return UserAccount{entry.pw_name ? entry.pw_name : "", entry.pw_dir ? entry.pw_dir : ""};
}

}  // namespace Linux
}  // namespace Vorn
