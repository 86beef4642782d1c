#include "libs/common/utils/others_can_change.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/utils/access_acl.h"
#include "libs/common/utils/account_list.h"
#include "libs/common/utils/group_others.h"
#include "libs/common/utils/path_walk.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

constexpr const char* kThroughAcl = " through its access-control list";

// For whom the entries of one path are looked at, and what the account databases told of the
// groups met on the way: each group is looked up once a path, and whether the account list may
// be incomplete is read at the first group only (most paths meet none).
struct Looker {
    const Vorn::Processes::SessionUser& user;
    std::optional<AccountList> accounts;
    std::map<gid_t, GroupMembers> groups;

    GroupMembers MembersOf(gid_t gid) {
        if (const auto known = groups.find(gid); known != groups.end()) {
            return known->second;
        }
        if (!accounts) {
            accounts = CurrentAccountList();
        }
        return groups[gid] = GroupHoldsOthers(gid, user, *accounts);
    }
};

// Why a group's write right (`way`: by the mode, or through the list) lets another account change
// the entry; empty when the group holds nobody else.
std::string RefuseWritingGroup(Looker& looker, gid_t gid, const std::string& entry,
                               const std::string& way) {
    switch (looker.MembersOf(gid)) {
        case GroupMembers::NobodyElse:
            return std::string();
        case GroupMembers::Others:
            return entry + " is writable by other accounts" + way;
        case GroupMembers::Unknown:
            break;
    }
    return entry + " is writable" + way + " by a group whose members cannot all be known";
}

// The named users, named groups and the owning group that the list lets write the entry.
std::string RefuseAclWriters(Looker& looker, const std::string& entry, const struct stat& status,
                             const AclWriters& writers) {
    for (const uid_t writer : writers.users) {
        if (IsSomeoneElse(writer, looker.user.uid)) {
            return entry + " is writable by other accounts" + kThroughAcl;
        }
    }
    std::vector<gid_t> groups = writers.groups;
    if (writers.owningGroup) {
        groups.push_back(status.st_gid);
    }
    for (const gid_t writer : groups) {
        if (std::string refused = RefuseWritingGroup(looker, writer, entry, kThroughAcl);
            !refused.empty()) {
            return refused;
        }
    }
    return std::string();
}

// Whether accounts other than root and the user may write the entry: others where its mode lets
// them; where it has an access-control list, the users and groups the list lets; else its group
// where the mode lets it and the group holds someone else. The mode's group bits are the list's
// mask where it has one: without their write right, nobody in the list may write.
std::string RefuseWritable(Looker& looker, const std::string& entry, const struct stat& status,
                           int descriptor) {
    if ((status.st_mode & S_IWOTH) != 0) {
        return entry + " is writable by other accounts";
    }
    if ((status.st_mode & S_IWGRP) == 0) {
        return std::string();
    }
    AclWriters writers;
    if (!ReadAccessAcl(descriptor, writers)) {
        return "the access-control list of " + entry + " cannot be read";
    }
    if (writers.extended) {
        return RefuseAclWriters(looker, entry, status, writers);
    }
    return RefuseWritingGroup(looker, status.st_gid, entry, std::string());
}

// One entry on the way: the account it belongs to may change it (a folder's owner may also
// replace whatever is in it), and so may its group, the others and whoever its access-control
// list names where it is writable to them.
std::string RefuseEntry(Looker& looker, const std::string& entry, const struct stat& status,
                        int descriptor) {
    if (IsSomeoneElse(status.st_uid, looker.user.uid)) {
        return entry + " belongs to another account";
    }
    if (S_ISLNK(status.st_mode)) {
        return std::string();  // its own mode says nothing; its folder's does
    }
    // Others may add to a sticky folder, but neither rename nor remove what is not theirs.
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        return std::string();
    }
    return RefuseWritable(looker, entry, status, descriptor);
}

}  // namespace

std::string RefuseChangeableByOthers(const Vorn::Processes::SessionUser& user,
                                     const std::string& path) {
    Looker looker{user, std::nullopt, {}};
    std::string refused = "the user's rights cannot be taken on";
    Vorn::Processes::RunWithUserRights(user, [&] {
        refused = WalkPath(
            path, [&looker](const std::string& entry, const struct stat& status, int descriptor) {
                return RefuseEntry(looker, entry, status, descriptor);
            });
    });
    return refused;
}

}  // namespace libs::common::utils
