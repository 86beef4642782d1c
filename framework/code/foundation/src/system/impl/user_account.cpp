#include "system/impl/user_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Vorn {
namespace Linux {

namespace {

// Runs one reentrant database look-up, lookUp(buffer, size, result) -> error, with a buffer that
// grows while the look-up reports ERANGE; entries from network directories can be larger than
// the suggested size. True when an entry was found.
template <typename Entry, typename LookUp>
bool LookUpEntry(int sizeKey, Entry& entry, std::vector<char>& buffer, LookUp lookUp) {
    const long suggested = ::sysconf(sizeKey);
    buffer.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    Entry* result = nullptr;
    int error = 0;
    while ((error = lookUp(&entry, buffer.data(), buffer.size(), &result)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return error == 0 && result != nullptr;
}

}  // namespace

std::optional<UserAccount> FindUserAccount(uid_t uid) {
    passwd entry{};
    std::vector<char> buffer;
    if (!LookUpEntry(_SC_GETPW_R_SIZE_MAX, entry, buffer,
                     [uid](passwd* e, char* b, size_t n, passwd** r) {
                         return ::getpwuid_r(uid, e, b, n, r);
                     })) {
        return std::nullopt;
    }
    return UserAccount{entry.pw_name ? entry.pw_name : "", entry.pw_dir ? entry.pw_dir : "",
                       entry.pw_shell ? entry.pw_shell : ""};
}

std::optional<uid_t> FindUserId(const std::string& name) {
    passwd entry{};
    std::vector<char> buffer;
    if (!LookUpEntry(_SC_GETPW_R_SIZE_MAX, entry, buffer,
                     [&name](passwd* e, char* b, size_t n, passwd** r) {
                         return ::getpwnam_r(name.c_str(), e, b, n, r);
                     })) {
        return std::nullopt;
    }
    return entry.pw_uid;
}

std::optional<gid_t> FindGroupId(const std::string& name) {
    group entry{};
    std::vector<char> buffer;
    if (!LookUpEntry(_SC_GETGR_R_SIZE_MAX, entry, buffer,
                     [&name](group* e, char* b, size_t n, group** r) {
                         return ::getgrnam_r(name.c_str(), e, b, n, r);
                     })) {
        return std::nullopt;
    }
    return entry.gr_gid;
}

}  // namespace Linux
}  // namespace Vorn
