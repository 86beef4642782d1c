#pragma once

#include <sys/types.h>

namespace libs::common::utils {

// Whether an account other than root and `user` belongs to the group `gid`: has it as its primary
// group (the password database) or is listed as a member (the group database). A group that
// holds nobody else (Debian's private group of a user, or "staff" on most machines) gives its
// write right to nobody else. Answers true when the databases cannot be read to the end, or when
// a listed member names no account: what cannot be told is taken to be someone else.
bool GroupHoldsOthers(gid_t gid, uid_t user);

}  // namespace libs::common::utils
