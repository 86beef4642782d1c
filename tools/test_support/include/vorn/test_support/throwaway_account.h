#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace Vorn {
namespace Testing {

// A throwaway account's primary group: "nogroup", which other accounts have too, or a group of its
// own named as it (Debian's user private group), removed with it.
enum class PrimaryGroup { NoGroup, OwnGroup };

// An ordinary system account made for one test and removed when the object goes, so that a test
// can play a local user other than root. Made with useradd: no login shell, the primary group the
// test names ("nogroup" unless it asks for one of the account's own), and no home folder made for
// it: its home is the one the test names, which the test makes, or none. Accounts left behind by
// test processes that were killed are removed the next time one is made.
class ThrowawayAccount {
public:
    // Nothing when no account can be made here (not root, no useradd, the account files refuse
    // it); `whyNot` then says why.
    static std::unique_ptr<ThrowawayAccount> Create(
        std::string& whyNot, const std::string& home = std::string(),
        PrimaryGroup primaryGroup = PrimaryGroup::NoGroup);
    ~ThrowawayAccount();
    ThrowawayAccount(const ThrowawayAccount&) = delete;
    ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }
    const std::string& Name() const { return name_; }

private:
    ThrowawayAccount(std::string name, uid_t uid, gid_t gid, bool ownGroup);

    std::string name_;
    uid_t uid_;
    gid_t gid_;
    bool ownGroup_;
};

// A group made for one test and removed when the object goes (made with groupadd), with the
// accounts the test names as its listed members; no account has it as its primary group. Groups
// left behind by killed test processes are removed the next time one is made.
class ThrowawayGroup {
public:
    // Nothing when no group can be made here; `whyNot` then says why.
    static std::unique_ptr<ThrowawayGroup> Create(std::string& whyNot,
                                                  const std::vector<std::string>& members = {});
    ~ThrowawayGroup();
    ThrowawayGroup(const ThrowawayGroup&) = delete;
    ThrowawayGroup& operator=(const ThrowawayGroup&) = delete;

    gid_t Gid() const { return gid_; }
    const std::string& Name() const { return name_; }

private:
    ThrowawayGroup(std::string name, gid_t gid);

    std::string name_;
    gid_t gid_;
};

}  // namespace Testing
}  // namespace Vorn
