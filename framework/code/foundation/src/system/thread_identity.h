#pragma once

#include <sys/types.h>

#include <vector>

namespace Vorn {

// Changes the effective identity of the calling thread only. The C library's setresuid and its
// kin change every thread of the process, so this goes to the kernel directly. The real and saved
// ids stay, which is what allows switching back.
class ThreadIdentity {
public:
    // Takes on uid, gid and the supplementary groups; on failure nothing is changed.
    bool SwitchTo(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);
    // Returns to the identity that SwitchTo found; nothing when it did not switch.
    void Restore();
    bool IsSwitched() const { return switched_; }

private:
    bool switched_ = false;
    uid_t ownUser_ = 0;
    gid_t ownGroup_ = 0;
    std::vector<gid_t> ownGroups_;
};

}  // namespace Vorn
