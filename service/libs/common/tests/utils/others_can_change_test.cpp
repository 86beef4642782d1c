// Whether an account other than root and the desktop's user could change a program: through the
// access-control lists of the program and the folders on its way, and through groups whose
// members the account databases cannot all list.
#include "libs/common/utils/others_can_change.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "libs/common/utils/account_list.h"
#include "vorn/test_support/acl_entries.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using libs::common::utils::RefuseChangeableByOthers;
using ::testing::HasSubstr;

// The desktop's user (with a private group of its own, as Debian makes them), another account, a
// group that lists the other account, a group of nobody's and one that lists only the user, and a
// folder of root's to lay programs out in; skipped where accounts cannot be made.
class ChangeableByOthersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "accounts of their own need root";
        }
        ASSERT_EQ(chmod(root_.Root().c_str(), 0755), 0);
        std::string whyNot;
        user_ = Vorn::Testing::ThrowawayAccount::Create(whyNot, std::string(),
                                                        Vorn::Testing::PrimaryGroup::OwnGroup);
        other_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!user_ || !other_) {
            GTEST_SKIP() << "no throwaway accounts: " << whyNot;
        }
        shared_ = Vorn::Testing::ThrowawayGroup::Create(whyNot, {other_->Name()});
        nobodys_ = Vorn::Testing::ThrowawayGroup::Create(whyNot);
        usersOnly_ = Vorn::Testing::ThrowawayGroup::Create(whyNot, {user_->Name()});
        if (!shared_ || !nobodys_ || !usersOnly_) {
            GTEST_SKIP() << "no throwaway groups: " << whyNot;
        }
        const auto user = Vorn::Processes::DescribeUser(user_->Uid(), {});
        ASSERT_TRUE(user);
        desktopUser_ = *user;
    }

    void TearDown() override { libs::common::utils::SetNameServiceSwitchFile(std::string()); }

    // Lays out <name>/bin/tool, all root's and mode 0755, the program's group `group` (root's
    // when 0); its path.
    std::string Program(const std::string& name, gid_t group = 0) {
        const std::string tool = name + "/bin/tool";
        root_.Write(tool, "#!/bin/sh\n");
        EXPECT_EQ(chmod(root_.Path(tool).c_str(), 0755), 0);
        EXPECT_EQ(chown(root_.Path(tool).c_str(), 0, group), 0);
        return root_.Path(tool);
    }

    // setfacl's entries with the names of the fixture's accounts and groups in place of
    // {user}, {other}, {shared}, {nobodys}, {usersOnly}; the user's private group is {user} too.
    std::string Entries(std::string entries) const {
        const std::map<std::string, std::string> names = {
            {"{user}", user_->Name()},           {"{other}", other_->Name()},
            {"{shared}", shared_->Name()},       {"{nobodys}", nobodys_->Name()},
            {"{usersOnly}", usersOnly_->Name()},
        };
        for (const auto& [placeholder, name] : names) {
            for (std::size_t at = entries.find(placeholder); at != std::string::npos;
                 at = entries.find(placeholder)) {
                entries.replace(at, placeholder.size(), name);
            }
        }
        return entries;
    }

    // A name-service switch file whose passwd and group come from `sources`, for the rule to go by.
    void AccountsFrom(const std::string& sources) {
        root_.Write("nsswitch.conf", "passwd: " + sources + "\ngroup: " + sources + "\n");
        libs::common::utils::SetNameServiceSwitchFile(root_.Path("nsswitch.conf"));
    }

    Vorn::Testing::TempFolder root_{"vorn-changeable"};
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> user_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> other_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> shared_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> nobodys_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> usersOnly_;
    Vorn::Processes::SessionUser desktopUser_;
};

enum class On { Program, Folder };

// An entry of an access-control list lets another account write the program, or a folder on its
// way, where it gives write to another account's user entry or to a group that holds one; the
// owning group writes through its own entry, and the mask limits all three. The user's own
// entry, a group of nobody else's, an entry whose write the mask takes away, and a folder's
// default list (for what is made in it later) let nobody else change the program.
TEST_F(ChangeableByOthersTest, AnAccessControlListThatLetsAnotherAccountWriteIsRefused) {
    if (const std::string whyNot = Vorn::Testing::WhyNoAcls(root_.Root()); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const struct {
        const char* name;
        const char* entries;
        On on;
        bool sharedGroup;  // the program's group is one that holds the other account
        bool kept;
    } cases[] = {
        {"other-user", "u:{other}:rwx", On::Program, false, false},
        {"other-user-masked", "u:{other}:rwx,m::r-x", On::Program, false, true},
        {"shared-group", "g:{shared}:rwx", On::Program, false, false},
        {"shared-group-masked", "g:{shared}:rwx,m::r--", On::Program, false, true},
        {"nobodys-group", "g:{nobodys}:rwx", On::Program, false, true},
        {"users-private-group", "g:{user}:rwx", On::Program, false, true},
        {"owning-group", "g::rwx,u:{user}:r-x", On::Program, true, false},
        {"owning-group-masked", "g::rwx,m::r-x", On::Program, true, true},
        // The mask lets write through for the user's entry alone: the owning group reads only.
        {"owning-group-reads", "u:{user}:rwx", On::Program, true, true},
        {"users-own-entry", "u:{user}:rwx", On::Program, false, true},
        {"folder-other-user", "u:{other}:rwx", On::Folder, false, false},
        {"folder-shared-group", "g:{shared}:rwx", On::Folder, false, false},
        {"folder-default-only", "d:u:{other}:rwx", On::Folder, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = Program(c.name, c.sharedGroup ? shared_->Gid() : 0);
        const std::string listed = c.on == On::Program ? program : root_.Path(c.name) + "/bin";
        ASSERT_EQ(Vorn::Testing::AddAclEntries(listed, Entries(c.entries)), "");

        const std::string refused = RefuseChangeableByOthers(desktopUser_, program);
        EXPECT_EQ(refused.empty(), c.kept) << refused;
        if (!c.kept) {
            EXPECT_EQ(refused, listed +
                                   " is writable by other accounts through its "
                                   "access-control list");
        }
    }
}

// Where the account databases may not list every account (a directory service), a group's
// write right is given to whoever the databases do not show: only the user's own private group
// is known to hold nobody else. Where they list everyone, a group of nobody's writes for nobody.
TEST_F(ChangeableByOthersTest, AGroupWhoseMembersCannotAllBeListedCountsAsOthers) {
    const struct {
        const char* name;
        gid_t group;
        bool listComplete;
        bool kept;
    } cases[] = {
        {"nobodys", nobodys_->Gid(), true, true},
        {"nobodys-unlisted", nobodys_->Gid(), false, false},
        {"users-only", usersOnly_->Gid(), true, true},
        {"users-only-unlisted", usersOnly_->Gid(), false, false},
        {"private", user_->Gid(), true, true},
        {"private-unlisted", user_->Gid(), false, true},
        {"shared", shared_->Gid(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsFrom(c.listComplete ? "files systemd" : "files [NOTFOUND=return] sss");
        const std::string program = Program(c.name);
        const std::string folder = root_.Path(c.name) + "/bin";
        ASSERT_EQ(chown(folder.c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02775), 0);

        const std::string refused = RefuseChangeableByOthers(desktopUser_, program);
        EXPECT_EQ(refused.empty(), c.kept) << refused;
        if (!c.kept && !c.listComplete) {
            EXPECT_EQ(refused,
                      folder + " is writable by a group whose members cannot all be known");
        }
    }
}

// A named group of the list is judged as the owning group is: with no full account list, one
// other than the user's private group may hold someone the databases do not show.
TEST_F(ChangeableByOthersTest, AListedGroupWhoseMembersCannotAllBeListedCountsAsOthers) {
    if (const std::string whyNot = Vorn::Testing::WhyNoAcls(root_.Root()); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    AccountsFrom("files ldap");
    const std::string nobodys = Program("nobodys");
    ASSERT_EQ(Vorn::Testing::AddAclEntries(nobodys, Entries("g:{nobodys}:rwx")), "");
    const std::string own = Program("own");
    ASSERT_EQ(Vorn::Testing::AddAclEntries(own, Entries("g:{user}:rwx")), "");

    EXPECT_EQ(RefuseChangeableByOthers(desktopUser_, nobodys),
              nobodys +
                  " is writable through its access-control list by a group whose members cannot "
                  "all be known");
    EXPECT_EQ(RefuseChangeableByOthers(desktopUser_, own), "");
}

}  // namespace
