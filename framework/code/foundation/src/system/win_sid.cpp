/*
 * Turns Unix user and group ids into SID text and back, and finds the account behind such text.
 * The prefix alone tells a user from a group, and so decides which system database LookupAccount
 * asks. The look-ups report failure through an error code with no account, the parsers through
 * false.
 */
#include "vorn/system/win_sid.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace Vorn {
namespace WinSID {

namespace {

// User 1000 becomes S-1-22-1-1000. The closing dash belongs to the prefix: without it S-1-22-10-5
// would match as well.
constexpr const char* kUserPrefix = "S-1-22-1-";
constexpr const char* kGroupPrefix = "S-1-22-2-";

// Accepts exactly the prefix followed by one or more decimal digits. The id is written only on
// success, so a failed attempt leaves the caller's value alone.
bool ParseId(const std::string& sid, const std::string& prefix, uint32_t& id) {
    if (sid.size() <= prefix.size() || sid.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    uint64_t value = 0;
    for (size_t index = prefix.size(); index < sid.size(); ++index) {
        const char digit = sid[index];
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(digit - '0');
        // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
        // 4294967295 passes, while 4294967296 is refused at its last digit.
        if (value > UINT32_MAX) {
            return false;
        }
    }
    id = static_cast<uint32_t>(value);
    return true;
}

std::string MachineName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The array starts zeroed and its last byte is kept from gethostname, so a name cut to fit
    // still ends in a zero.
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        return std::string();
    }
    return name;
}

// Runs one of the reentrant database look-ups (getpwuid_r, getgrgid_r), growing the buffer while
// it reports ERANGE. lookUp(buffer, found) returns the look-up's result and points found at the
// entry's name inside the buffer, or at null when there is no entry.
template <typename LookUp>
std::error_code LookUpName(LookUp lookUp, std::string& name) {
    constexpr size_t kLargestBuffer = 1 << 20;
    std::vector<char> buffer(1024);
    for (;;) {
        const char* found = nullptr;
        const int result = lookUp(buffer, found);
        // The buffer doubles from 1024 bytes up to 1048576, ten times at most. ERANGE at that size
        // is returned as the error.
        if (result == ERANGE && buffer.size() < kLargestBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0) {
            return std::error_code(result, std::system_category());
        }
        // A look-up that finds no entry may still return 0, so this case needs an error of its
        // own.
        if (found == nullptr) {
            return std::error_code(ENOENT, std::system_category());
        }
        // Copied now, because the characters live in the buffer, which ends with this function.
        name = found;
        return std::error_code();
    }
}

std::error_code UserName(uint32_t uid, std::string& name) {
    return LookUpName(
        [uid](std::vector<char>& buffer, const char*& found) {
            passwd entry{};
            passwd* result = nullptr;
            const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
            // The entry ends with this call, but pw_name points into the buffer owned by
            // LookUpName and so stays valid there.
            found = result != nullptr ? result->pw_name : nullptr;
            return error;
        },
        name);
}

std::error_code GroupName(uint32_t gid, std::string& name) {
    return LookUpName(
        [gid](std::vector<char>& buffer, const char*& found) {
            group entry{};
            group* result = nullptr;
            const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result);
            found = result != nullptr ? result->gr_name : nullptr;
            return error;
        },
        name);
}

}  // namespace

std::string FromUserId(uint32_t uid) {
    return kUserPrefix + std::to_string(uid);
}

std::string FromGroupId(uint32_t gid) {
    return kGroupPrefix + std::to_string(gid);
}

bool ToUserId(const std::string& sid, uint32_t& uid) {
    return ParseId(sid, kUserPrefix, uid);
}

bool ToGroupId(const std::string& sid, uint32_t& gid) {
    return ParseId(sid, kGroupPrefix, gid);
}

std::pair<std::error_code, std::shared_ptr<Account>> LookupAccount(const std::string& sid) {
    uint32_t id = 0;
    std::string name;
    std::error_code error;
    if (ToUserId(sid, id)) {
        error = UserName(id, name);
    } else if (ToGroupId(sid, id)) {
        error = GroupName(id, name);
    } else {
        error = std::error_code(EINVAL, std::system_category());
    }
    if (error) {
        return {error, nullptr};
    }
    auto account = std::make_shared<Account>();
    account->user = name;
    // When the host name cannot be read the domain is just empty; the look-up still succeeds.
    account->domain = MachineName();
    return {std::error_code(0, std::system_category()), account};
}

}  // namespace WinSID
}  // namespace Vorn
