#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace libs::common::utils {

// Looks at one entry met on the way: its path with no link above it, what it is (a link is the
// link itself) and a descriptor of it, opened with O_PATH and O_NOFOLLOW, that is open while the
// visit runs: whatever more is read of the entry is read through it, so that it is the entry the
// status tells of, even if the name has been given to another since. Why the walk must stop
// there; empty to go on.
using PathVisit =
    std::function<std::string(const std::string& entry, const struct stat& status, int descriptor)>;

// Resolves the absolute `path` name by name as the kernel does, following every symbolic link
// met, in the path or inside a link's target, and hands each entry met to `visit`: "/" first,
// then every folder, every link and what the last link leads to, the way the kernel goes. With
// the caller's file rights: an entry the caller cannot look at (a name in a folder it may not
// search) is one that is not there. Why the walk stopped: what `visit` answered, or "nothing is
// there" where an entry is missing or cannot be looked at, or the links do not end; empty when
// every entry passed.
std::string WalkPath(const std::string& path, const PathVisit& visit);

}  // namespace libs::common::utils
