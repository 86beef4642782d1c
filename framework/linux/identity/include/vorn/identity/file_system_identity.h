#pragma once

#include <linux/capability.h>
#include <sys/types.h>

#include <vector>

namespace Vorn {

// While it lives, the calling thread checks file access as one account alone: its file-system
// ids and supplementary groups are the account's, and it has no effective capability (none lets
// it past the account's rights, into another process's /proc entries for one). Its real,
// effective and saved ids stay this program's, so no signal of the account's reaches the thread,
// and nothing else of the process changes. Whatever the thread makes is the account's, and every
// path it follows is followed with the account's rights: a link the account planted reaches
// nothing the account could not reach itself. The process stays as dumpable as it was, once
// every such thread is back. Destroy it on the thread that made it.
class FileSystemIdentity {
public:
    FileSystemIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);
    ~FileSystemIdentity();
    FileSystemIdentity(const FileSystemIdentity&) = delete;
    FileSystemIdentity& operator=(const FileSystemIdentity&) = delete;

    // False when the account's ids could not all be taken on; the thread must not act for the
    // account then.
    bool Taken() const { return taken_; }

private:
    bool taken_ = false;
    bool capabilitiesRead_ = false;
    __user_cap_data_struct ownCapabilities_[_LINUX_CAPABILITY_U32S_3] = {};
    std::vector<gid_t> ownGroups_;
};

// The account's own group and its supplementary groups from the group database (the own group
// among them); false when the account has no password entry.
bool GroupsOfUser(uid_t uid, gid_t& primaryGroup, std::vector<gid_t>& groups);

}  // namespace Vorn
