#pragma once

#include <sys/types.h>

#include "libs/common/utils/account_list.h"
#include "vorn/process/session_user.h"

namespace libs::common::utils {

// Who besides root and a user belongs to a group, as far as can be known.
enum class GroupMembers {
    NobodyElse,  // root and the user at most: the group's write right is theirs
    Others,      // another account is in it
    Unknown,     // another account may be in it: the databases cannot tell it all
};

// Whether `uid` is an account other than root and `user`.
bool IsSomeoneElse(uid_t uid, uid_t user);

// Whether an account other than root and `user` belongs to the group `gid`: has it as its primary
// group (the password database) or is listed as a member (the group database). A group that
// holds nobody else (Debian's private group of a user, or "staff" on most machines) gives its
// write right to nobody else. Unknown when the databases cannot be read to the end, or when a
// listed member names no account: what cannot be told is taken to be someone else. Where the
// account list may be incomplete (`list`), an account the walk does not meet may have any group
// as its primary one, so that only the user's own private group (named as the user, the user's
// primary group, listing nobody else) is known to hold nobody else; any other is Unknown.
GroupMembers GroupHoldsOthers(gid_t gid, const Vorn::Processes::SessionUser& user,
                              AccountList list);

}  // namespace libs::common::utils
