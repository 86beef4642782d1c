#pragma once

#include <linux/capability.h>
#include <sys/types.h>

#include <vector>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// While it lives, the calling thread checks file access as `user` alone: its file-system ids and
// supplementary groups are the user's, and it has no effective capability (none lets it past the
// user's rights, into another process's /proc entries for one). Its real, effective and saved ids
// stay this program's, so no signal of the user's reaches the thread, and nothing else of the
// process changes. The process stays as dumpable as it was, once every such thread is back.
class FileSystemIdentity {
public:
    explicit FileSystemIdentity(const SessionUser& user);
    ~FileSystemIdentity();
    FileSystemIdentity(const FileSystemIdentity&) = delete;
    FileSystemIdentity& operator=(const FileSystemIdentity&) = delete;

    // False when the user's ids could not all be taken on; the thread must not act for the user
    // then.
    bool Taken() const { return taken_; }

private:
    bool taken_ = false;
    bool capabilitiesRead_ = false;
    __user_cap_data_struct ownCapabilities_[_LINUX_CAPABILITY_U32S_3] = {};
    std::vector<gid_t> ownGroups_;
};

}  // namespace Processes
}  // namespace Vorn
