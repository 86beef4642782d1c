#include "libs/common/utils/others_can_change.h"

#include <sys/stat.h>

#include "libs/common/utils/group_others.h"
#include "libs/common/utils/path_walk.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

// Whether accounts other than root and the user may write the entry: others where its mode lets
// them, its group where the mode lets it and the group holds someone else.
bool WritableByOthers(uid_t user, const struct stat& status) {
    if ((status.st_mode & S_IWOTH) != 0) {
        return true;
    }
    return (status.st_mode & S_IWGRP) != 0 && GroupHoldsOthers(status.st_gid, user);
}

// One entry on the way: the account it belongs to may change it (a folder's owner may also
// replace whatever is in it), and so may its group and the others where it is writable to them.
std::string RefuseEntry(uid_t user, const std::string& entry, const struct stat& status) {
    if (status.st_uid != 0 && status.st_uid != user) {
        return entry + " belongs to another account";
    }
    if (S_ISLNK(status.st_mode)) {
        return std::string();  // its own mode says nothing; its folder's does
    }
    // Others may add to a sticky folder, but neither rename nor remove what is not theirs.
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        return std::string();
    }
    if (!WritableByOthers(user, status)) {
        return std::string();
    }
    return entry + " is writable by other accounts";
}

}  // namespace

std::string RefuseChangeableByOthers(const Vorn::Processes::SessionUser& user,
                                     const std::string& path) {
    std::string refused = "the user's rights cannot be taken on";
    Vorn::Processes::RunWithUserRights(user, [&] {
        refused =
            WalkPath(path, [uid = user.uid](const std::string& entry, const struct stat& status,
                                            int) { return RefuseEntry(uid, entry, status); });
    });
    return refused;
}

}  // namespace libs::common::utils
