/*
 * Checks the conversion of security identifiers between text, the Windows binary layout and Linux
 * accounts. Each factory returns an error code together with an owning pointer, which is null on
 * failure. The tests turn the pointer back into text and compare that, and one test looks at the
 * raw bytes.
 */
#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "vorn/system/win_sid.h"

namespace {

using namespace Vorn::WinSID;

// Drops the error code of the conversion, so a failure shows up as a text that does not match.
std::string Text(const SidPointer& sid) {
    return ToString(sid.get()).second;
}

TEST(WinSidBinaryTest, MakesWellKnownIdentifiers) {
    const std::pair<int, const char*> cases[] = {
        {WinNullSid, "S-1-0-0"},
        {WinWorldSid, "S-1-1-0"},
        {WinCreatorGroupSid, "S-1-3-1"},
        {WinNtAuthoritySid, "S-1-5"},
        {WinLocalSystemSid, "S-1-5-18"},
        {WinBuiltinAdministratorsSid, "S-1-5-32-544"},
        {WinBuiltinUsersSid, "S-1-5-32-545"},
        {WinHighLabelSid, "S-1-16-12288"},
    };
    for (const auto& c : cases) {
        auto sid = FromWellKnown(c.first);
        EXPECT_EQ(sid.first.value(), 0) << c.second;
        EXPECT_EQ(Text(sid.second), c.second);
    }
    // Numbers without a fixed identifier give EINVAL and no pointer, and so does a negative one.
    for (int unknown : {21, 35, 64, 70, -1}) {
        auto sid = FromWellKnown(unknown);
        EXPECT_EQ(sid.first.value(), EINVAL) << unknown;
        EXPECT_EQ(sid.second, nullptr) << unknown;
    }
}

TEST(WinSidBinaryTest, ConvertsTextBothWaysAndRefusesMalformedText) {
    // These sit at the limits: a part may be as large as 4294967295, and there may be 15 parts. An
    // authority that does not fit in 32 bits is written in hexadecimal.
    for (const char* text : {"S-1-22-1-1000", "S-1-5-21-1-2-3-4294967295", "S-1-0x123456789ABC-7",
                             "S-1-4294967295", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"}) {
        auto sid = FromString(text);
        ASSERT_EQ(sid.first.value(), 0) << text;
        EXPECT_EQ(Text(sid.second), text);
    }
    // Hexadecimal is accepted for a small authority too, but it is written back in decimal: 0x10
    // becomes 16.
    EXPECT_EQ(Text(FromString("S-1-0x10-1").second), "S-1-16-1");
    // Among these, 4294967296 is one more than 32 bits hold, 0x1000000000000 needs 49 bits where
    // the authority has 48, and the last text has 16 parts.
    for (const char* text :
         {"", "S-1", "S-2-5-18", "X-1-5", "S-1-5-", "S-1-5-x", "S-1--5", "S-1-5-4294967296",
          "S-1-0x1000000000000-1", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        auto sid = FromString(text);
        EXPECT_EQ(sid.first.value(), EINVAL) << text;
        EXPECT_EQ(sid.second, nullptr) << text;
    }
}

TEST(WinSidBinaryTest, KeepsTheBinaryLayout) {
    auto sid = FromString("S-1-5-32-544").second;
    ASSERT_NE(sid, nullptr);
    // Revision 1, two parts, then the authority 5 as six bytes with the highest first. The parts
    // follow with the lowest byte first: 32, and 544, which is 0x220 and so stored as 0x20, 0x02,
    // 0, 0.
    const uint8_t expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(sid.get(), sid.get() + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected));
}

TEST(WinSidBinaryTest, CopiesAndComparesIdentifiers) {
    auto administrators = FromWellKnown(WinBuiltinAdministratorsSid).second;
    auto users = FromWellKnown(WinBuiltinUsersSid).second;
    auto copy = FromSid(administrators.get());
    ASSERT_EQ(copy.first.value(), 0);
    EXPECT_NE(copy.second.get(), administrators.get());
    EXPECT_TRUE(Equals(copy.second.get(), administrators.get()));
    EXPECT_FALSE(Equals(administrators.get(), users.get()));
    // S-1-5-32 is the beginning of the administrators' identifier but has one part less, so the
    // number of parts has to be compared as well.
    EXPECT_FALSE(Equals(administrators.get(), FromString("S-1-5-32").second.get()));
    EXPECT_FALSE(Equals(administrators.get(), nullptr));
    EXPECT_TRUE(Equals(nullptr, nullptr));

    const uint8_t wrongRevision[] = {2, 0, 0, 0, 0, 0, 0, 5};
    // Claims 16 parts, one more than allowed. The array has room for all of them, so the bytes a
    // reader might look at do exist.
    const uint8_t tooManyParts[8 + 4 * 16] = {1, 16};
    for (const uint8_t* bad : {wrongRevision, tooManyParts, static_cast<const uint8_t*>(nullptr)}) {
        EXPECT_EQ(FromSid(bad).first.value(), EINVAL);
        EXPECT_EQ(ToString(bad).first.value(), EINVAL);
    }
}

TEST(WinSidBinaryTest, LooksUpUsersThenGroupsByName) {
    EXPECT_EQ(Text(FromAccountName("root").second), "S-1-22-1-0");
    // A user would be found before a group of the same name. The group is therefore checked where
    // it exists and no user is called the same; group ids go under S-1-22-2 and user ids under
    // S-1-22-1.
    if (const group* nogroup = ::getgrnam("nogroup");
        nogroup != nullptr && ::getpwnam("nogroup") == nullptr) {
        EXPECT_EQ(Text(FromAccountName("nogroup").second),
                  "S-1-22-2-" + std::to_string(nogroup->gr_gid));
    }
    for (const char* missing : {"no-such-account-here", ""}) {
        auto sid = FromAccountName(missing);
        EXPECT_EQ(sid.first.value(), ENOENT) << missing;
        EXPECT_EQ(sid.second, nullptr);
    }
}

}  // namespace
