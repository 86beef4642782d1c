#pragma once

#include <linux/capability.h>
#include <sys/types.h>

#include <vector>

namespace Vorn {

// Everything of a thread that decides as which account it acts and what it may do: its real,
// effective, saved and file-system ids, its supplementary groups and its capabilities. Each thread
// has its own.
struct ThreadIdentity {
    uid_t realUser = 0;
    uid_t effectiveUser = 0;
    uid_t savedUser = 0;
    uid_t fileSystemUser = 0;
    gid_t realGroup = 0;
    gid_t effectiveGroup = 0;
    gid_t savedGroup = 0;
    gid_t fileSystemGroup = 0;
    std::vector<gid_t> groups;  // in the kernel's order
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
};

bool operator==(const ThreadIdentity& one, const ThreadIdentity& other);

// The calling thread's identity; false when some part of it could not be read.
bool ReadThreadIdentity(ThreadIdentity& identity);

// Gives the calling thread `identity` again, whatever it took on meanwhile: true when it has
// exactly that identity afterwards. The thread needs `identity`'s permitted capabilities for it,
// which a thread that acts for another account keeps while its real or saved id is root's.
bool PutBackThreadIdentity(const ThreadIdentity& identity);

}  // namespace Vorn
