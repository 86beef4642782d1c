/*
 * Privileges are looked up by number and by name, and the results are checked against the static
 * name table. A lookup returns an error code together with a pointer, which is null when nothing
 * was found. Numbers 0 to 35 are known, so 36 serves as the first one without a name.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "vorn/system/win_privilege.h"

namespace {

using Vorn::WinPrivilege;

TEST(WinPrivilegeTest, NamesPrivilegesByNumber) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "SeCreateTokenPrivilege"},
        {4, "SeUnsolicitedInputPrivilege"},
        {18, "SeShutdownPrivilege"},
        {19, "SeDebugPrivilege"},
        {35, "SeDelegateSessionUserImpersonatePrivilege"},
        {36, ""},
        {UINT32_MAX, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinPrivilege::GetPrivilegeName(c.first), c.second) << c.first;
        // Widening character by character is enough because the names are plain ASCII.
        EXPECT_EQ(WinPrivilege::GetPrivilegeNameW(c.first),
                  std::wstring(c.second, c.second + std::char_traits<char>::length(c.second)));
    }
}

TEST(WinPrivilegeTest, LooksUpEveryPrivilegeAndGivesItsNameBack) {
    // This bound must match the name table: each number has to survive the trip to a privilege and
    // back to its name.
    for (uint32_t number = 0; number < 36; ++number) {
        auto privilege = WinPrivilege::FromId(number);
        ASSERT_EQ(privilege.first.value(), 0) << number;
        ASSERT_NE(privilege.second, nullptr);
        auto name = privilege.second->GetName();
        EXPECT_EQ(name.first.value(), 0);
        EXPECT_EQ(name.second, WinPrivilege::GetPrivilegeName(number));
        EXPECT_EQ(privilege.second->GetNameW().second, WinPrivilege::GetPrivilegeNameW(number));
    }
    auto debug = WinPrivilege::FromName("SeDebugPrivilege").second;
    // The lower-case spelling must find the same privilege, so the lookup ignores case.
    auto sameDebug = WinPrivilege::FromNameW(L"sedebugprivilege").second;
    ASSERT_TRUE(debug && sameDebug);
    EXPECT_TRUE(*debug == *sameDebug);
    EXPECT_TRUE(*debug == debug->GetLuid());
    EXPECT_FALSE(*debug == *WinPrivilege::FromName("SeShutdownPrivilege").second);
}

TEST(WinPrivilegeTest, ReportsNamesAndIdentifiersThatNameNoPrivilege) {
    for (auto result : {WinPrivilege::FromId(36), WinPrivilege::FromName(""),
                        WinPrivilege::FromName("SeNoSuchPrivilege")}) {
        EXPECT_EQ(result.first.value(), ENOENT);
        EXPECT_EQ(result.second, nullptr);
    }
    Vorn::Luid unknown;
    // A privilege can be built from an identifier that matches none; the error appears only when
    // its name is asked for. A default-built one behaves the same way.
    unknown.lowPart = 37;
    for (const WinPrivilege& privilege : {WinPrivilege(), WinPrivilege(unknown)}) {
        auto name = privilege.GetName();
        EXPECT_EQ(name.first.value(), ENOENT);
        EXPECT_TRUE(name.second.empty());
    }
    WinPrivilege assigned;
    // Assigning an identifier changes which privilege the object stands for, so its name can now
    // be found.
    assigned = WinPrivilege::FromId(18).second->GetLuid();
    EXPECT_EQ(assigned.GetName().second, "SeShutdownPrivilege");
}

}  // namespace
