// Whether the account databases list every account, as the name-service switch tells it.
#include "libs/common/utils/account_list.h"

#include <gtest/gtest.h>

#include <string>

#include "vorn/test_support/temp_folder.h"

namespace {

using libs::common::utils::AccountList;
using libs::common::utils::AccountListOf;

// Only the passwd and group lines count, and only their sources: actions in brackets and
// comments name none, and any source that is not a local file's may leave accounts out.
TEST(AccountListTest, OnlyLocalSourcesOfAccountsAndGroupsListEveryone) {
    const struct {
        const char* text;
        AccountList list;
    } cases[] = {
        {"passwd: files systemd\ngroup: files systemd\nhosts: files dns\n", AccountList::Complete},
        {"", AccountList::Complete},
        {"passwd: files [NOTFOUND=return] db\ngroup: files\n", AccountList::Complete},
        {"# passwd: files ldap\npasswd: files # sss\n", AccountList::Complete},
        {"hosts: files ldap\nnetgroup: nis\nshadow: files sss\n", AccountList::Complete},
        {"passwd files ldap\n", AccountList::Complete},  // no database: the C library skips it
        {"passwd: files sss\ngroup: files sss\n", AccountList::MayBeIncomplete},
        {"passwd: files\ngroup: files ldap\n", AccountList::MayBeIncomplete},
        {"passwd:compat\n", AccountList::MayBeIncomplete},
        {"Passwd:  files\twinbind\n", AccountList::MayBeIncomplete},
        {"group: files[SUCCESS=merge]nis\n", AccountList::MayBeIncomplete},
        {"passwd : files sss\n", AccountList::MayBeIncomplete},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountListOf(c.text), c.list) << c.text;
    }
}

// The file is read at each call: a missing one leaves the C library at its files, and one that
// cannot be read to its end tells nothing.
TEST(AccountListTest, TheSwitchFileIsReadWithABound) {
    Vorn::Testing::TempFolder folder("vorn-account-list");
    const struct {
        const char* name;
        std::string text;
        AccountList list;
    } cases[] = {
        {"missing", "", AccountList::Complete},
        {"directory", "passwd: files ldap\n", AccountList::MayBeIncomplete},
        {"local", "passwd: files\n", AccountList::Complete},
        {"too-long", std::string(70 * 1024, '#') + "\npasswd: files\n",
         AccountList::MayBeIncomplete},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) != "missing") {
            folder.Write(c.name, c.text);
        }
        libs::common::utils::SetNameServiceSwitchFile(folder.Path(c.name));
        EXPECT_EQ(libs::common::utils::CurrentAccountList(), c.list) << c.name;
    }
    libs::common::utils::SetNameServiceSwitchFile(std::string());
}

}  // namespace
