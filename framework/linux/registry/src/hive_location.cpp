/*
 * Works out where the machine's hive and an account's hive are stored, and who may own them. Both
 * entry points ask for the folder override from the environment first and fall back to fixed
 * places. An account's location also carries the rights root must take on to reach it.
 */
#include "vorn/registry/hive_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "vorn/identity/file_system_identity.h"

namespace Vorn::Registry {
namespace {

constexpr const char* kSystemFolder = "/var/lib/vorn/registry";
// The group of an account the account database does not know ("nogroup"): its files are private
// to it all the same.
constexpr gid_t kOverflowGroup = 65534;

std::optional<std::string> HomeOf(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid can return 0 with found left null, so both are tested. A relative home is
    // refused, since its meaning would change with the working directory.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// What root needs to act with the account's file rights.
AccountRights RightsOf(uid_t uid) {
    AccountRights rights;
    rights.uid = uid;
    if (!GroupsOfUser(uid, rights.gid, rights.groups)) {
        rights.gid = kOverflowGroup;
        rights.groups.clear();
    }
    return rights;
}

}  // namespace

std::string RegistryFolderOverride() {
    const char* folder = std::getenv("VORN_REGISTRY_DIR");
    return folder != nullptr ? std::string(folder) : std::string();
}

HiveFile MachineHiveFile() {
    const std::string folder = RegistryFolderOverride();
    HiveFile file;
    file.path = (folder.empty() ? std::string(kSystemFolder) : folder) + "/machine.db";
    file.owner = geteuid();
    file.trustedOwners = {0, geteuid()};
    return file;
}

HiveFile UserHiveFile(uid_t uid) {
    const std::string folder = RegistryFolderOverride();
    HiveFile file;
    if (!folder.empty()) {
        // With the override /tmp/r, account 1000 gets /tmp/r/users/1000/user.db.
        file.sharedFolder = folder + "/users";
        file.path = file.sharedFolder + "/" + std::to_string(uid) + "/user.db";
    } else {
        const auto home = HomeOf(uid);
        // Without a usable home the path stays empty.
        file.path = home ? *home + "/.local/share/vorn/registry/user.db" : std::string();
    }
    file.owner = uid;
    file.trustedOwners = {uid, 0};
    file.privateToOwner = true;
    // Only root reaching another account's hive has to act as that account; otherwise the process
    // keeps its own rights.
    if (geteuid() == 0 && uid != 0) {
        file.actAs = RightsOf(uid);
    }
    return file;
}

}  // namespace Vorn::Registry
