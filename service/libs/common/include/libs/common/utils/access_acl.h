#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace libs::common::utils {

// Who a file's or folder's POSIX access-control list lets write it, besides its owner and the
// others (whose entries are the mode's owner and other bits). Where the list holds more than the
// mode tells, the mode's group bits are the list's mask, and the owning group writes by an entry
// of its own; a named user's or group's entry and the owning group's write only as far as the
// mask lets them.
struct AclWriters {
    bool extended = false;      // the list holds named entries or a mask
    bool owningGroup = false;   // the owning group may write
    std::vector<uid_t> users;   // named users that may write
    std::vector<gid_t> groups;  // named groups that may write
};

// Reads the access-control list from the value of the extended attribute
// "system.posix_acl_access" (version 2: a 4-byte header, then 8-byte entries of tag, rights and
// id, little-endian). False when the value is no such list.
bool ParseAccessAcl(const unsigned char* value, std::size_t size, AclWriters& writers);

// Reads the access-control list of the file or folder open as `descriptor` (an O_PATH descriptor
// will do). An entry without one, or on a file system that keeps none, has a list of its mode
// bits alone (`extended` false). False when the list cannot be read. Default lists of folders are
// not read: they only give rights to what is made in the folder later.
bool ReadAccessAcl(int descriptor, AclWriters& writers);

}  // namespace libs::common::utils
