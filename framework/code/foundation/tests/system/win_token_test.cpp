/*
 * Checks how user and group ids map to SID strings and back, and how a process token reports its
 * owner. The SID tests cover pure text parsing first, then lookups against the machine's account
 * database. The token tests open the current process's token and compare its answers with what the
 * system calls say about the same process. Lookups return an error code paired with an
 * optional-like result, so both halves are checked.
 */
#include "vorn/system/win_token.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "vorn/system/win_sid.h"

namespace {

std::string HostName() {
    // The extra zeroed byte is never offered to gethostname, so the name stays terminated even if
    // it is cut off.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof(name) - 1);
    return name;
}

TEST(WinSidTest, ParsesOnlyWellFormedUserAndGroupIdentifiers) {
    struct Case {
        const char* sid;
        bool isUser;
        bool isGroup;
        uint32_t id;
    };
    // The ids cover the whole 32-bit range: 4294967295 is the largest that fits, while 4294967296
    // must be refused rather than wrap to 0.
    const Case cases[] = {
        {"S-1-22-1-0", true, false, 0},
        {"S-1-22-1-4294967295", true, false, 4294967295u},
        {"S-1-22-2-100", false, true, 100},
        {"S-1-22-1-4294967296", false, false, 0},
        {"S-1-22-1-", false, false, 0},
        {"S-1-22-1-12a", false, false, 0},
        {"S-1-22-1--5", false, false, 0},
        {"S-1-5-18", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 7, so a parser that reports success without writing the id fails the
        // comparison below.
        uint32_t id = 7;
        EXPECT_EQ(Vorn::WinSID::ToUserId(c.sid, id), c.isUser) << c.sid;
        if (c.isUser) {
            EXPECT_EQ(id, c.id) << c.sid;
            EXPECT_EQ(Vorn::WinSID::FromUserId(id), c.sid);
        }
        EXPECT_EQ(Vorn::WinSID::ToGroupId(c.sid, id), c.isGroup) << c.sid;
        if (c.isGroup) {
            EXPECT_EQ(id, c.id) << c.sid;
            EXPECT_EQ(Vorn::WinSID::FromGroupId(id), c.sid);
        }
    }
}

TEST(WinSidTest, LooksUpAccountsAndReportsWhatIsMissing) {
    auto root = Vorn::WinSID::LookupAccount("S-1-22-1-0");
    EXPECT_FALSE(root.first);
    ASSERT_TRUE(root.second);
    EXPECT_EQ(root.second->user, "root");
    EXPECT_EQ(root.second->domain, HostName());

    auto rootGroup = Vorn::WinSID::LookupAccount("S-1-22-2-0");
    ASSERT_TRUE(rootGroup.second);
    // For a group SID the group's name comes back in the user field; this expects group 0 to be
    // called root.
    EXPECT_EQ(rootGroup.second->user, "root");

    // 3999999999 fits in 32 bits, so parsing succeeds and the failure must come from the account
    // lookup: ENOENT here, against EINVAL for text that does not parse.
    auto unknown = Vorn::WinSID::LookupAccount("S-1-22-1-3999999999");
    EXPECT_EQ(unknown.first, std::error_code(ENOENT, std::system_category()));
    EXPECT_FALSE(unknown.second);

    auto malformed = Vorn::WinSID::LookupAccount("S-1-5-18");
    EXPECT_EQ(malformed.first, std::error_code(EINVAL, std::system_category()));
    EXPECT_FALSE(malformed.second);
}

TEST(WinTokenTest, TheProcessTokenNamesTheProcessUser) {
    const Vorn::WinToken token = Vorn::WinToken::OpenProcessToken();
    ASSERT_TRUE(token.IsValid());
    auto account = token.GetUserAccount();
    EXPECT_EQ(account.first, std::error_code(0, std::system_category()));
    ASSERT_TRUE(account.second);
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(account.second->user, self->pw_name);
    EXPECT_EQ(account.second->domain, HostName());

    // The old bytes must be replaced, not appended to, or they would show up in the comparison
    // with the group SID.
    std::vector<uint8_t> buffer{1, 2, 3};
    ASSERT_TRUE(
        Vorn::WinToken::GetInformation(token.Get(), Vorn::WinToken::TokenPrimaryGroup, buffer)
            .second);
    // The string is built from the full buffer length, so a trailing null byte in the buffer would
    // make this fail.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), Vorn::WinSID::FromGroupId(::getegid()));
    ASSERT_TRUE(Vorn::WinToken::GetInformation(token.Get(), Vorn::WinToken::TokenPrivileges, buffer)
                    .second);
    EXPECT_FALSE(buffer.empty());
}

TEST(WinTokenTest, EmptyTokensAndUnknownClassesFailWithTheirError) {
    const Vorn::WinToken empty;
    auto account = empty.GetUserAccount();
    EXPECT_EQ(account.first, std::error_code(EBADF, std::system_category()));
    EXPECT_FALSE(account.second);

    const Vorn::WinToken token = Vorn::WinToken::OpenProcessToken();
    std::vector<uint8_t> buffer;
    // The token is a valid one, so EINVAL can only stem from the class number; an empty token
    // gives EBADF instead.
    auto result = Vorn::WinToken::GetInformation(token.Get(), 999, buffer);
    EXPECT_EQ(result.first, std::error_code(EINVAL, std::system_category()));
    EXPECT_FALSE(result.second);
}

}  // namespace
