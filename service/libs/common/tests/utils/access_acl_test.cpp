// Reading who an access-control list lets write, from the value the kernel keeps it in.
#include "libs/common/utils/access_acl.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace {

using libs::common::utils::AclWriters;
using libs::common::utils::ParseAccessAcl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tags of the kernel's list entries.
enum Tag : std::uint16_t {
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};
constexpr std::uint32_t kNoId = 0xffffffff;

struct Entry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id;
};

void PutLittle(std::vector<unsigned char>& value, std::uint32_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        value.push_back(static_cast<unsigned char>(number >> (8 * i)));
    }
}

std::vector<unsigned char> Value(const std::vector<Entry>& entries, std::uint32_t version = 2) {
    std::vector<unsigned char> value;
    PutLittle(value, version, 4);
    for (const Entry& entry : entries) {
        PutLittle(value, entry.tag, 2);
        PutLittle(value, entry.rights, 2);
        PutLittle(value, entry.id, 4);
    }
    return value;
}

AclWriters Parsed(const std::vector<unsigned char>& value) {
    AclWriters writers;
    EXPECT_TRUE(ParseAccessAcl(value.data(), value.size(), writers));
    return writers;
}

// Named users, named groups and the owning group write as far as the mask lets them; a list
// of the mode bits alone has no mask and names nobody.
TEST(AccessAclTest, TheMaskLimitsNamedEntriesAndTheOwningGroup) {
    const AclWriters open = Parsed(Value({{kUserObj, 7, kNoId},
                                          {kUser, 7, 1001},
                                          {kUser, 5, 1002},
                                          {kGroupObj, 6, kNoId},
                                          {kGroup, 2, 2001},
                                          {kMask, 7, kNoId},
                                          {kOther, 5, kNoId}}));
    EXPECT_TRUE(open.extended);
    EXPECT_THAT(open.users, ElementsAre(1001u));
    EXPECT_THAT(open.groups, ElementsAre(2001u));
    EXPECT_TRUE(open.owningGroup);

    const AclWriters masked = Parsed(Value({{kUserObj, 7, kNoId},
                                            {kUser, 7, 1001},
                                            {kGroupObj, 7, kNoId},
                                            {kGroup, 7, 2001},
                                            {kMask, 5, kNoId},
                                            {kOther, 5, kNoId}}));
    EXPECT_TRUE(masked.extended);
    EXPECT_THAT(masked.users, IsEmpty());
    EXPECT_THAT(masked.groups, IsEmpty());
    EXPECT_FALSE(masked.owningGroup);

    const AclWriters plain =
        Parsed(Value({{kUserObj, 7, kNoId}, {kGroupObj, 5, kNoId}, {kOther, 5, kNoId}}));
    EXPECT_FALSE(plain.extended);
    EXPECT_THAT(plain.users, IsEmpty());
}

// A value that is not a list of the kernel's version 2, with whole entries of known tags, is
// refused rather than read in part.
TEST(AccessAclTest, AValueThatIsNoListIsRefused) {
    std::vector<unsigned char> cut = Value({{kUserObj, 7, kNoId}, {kUser, 7, 1001}});
    cut.pop_back();
    const std::vector<std::vector<unsigned char>> values = {
        {},
        {2, 0, 0},
        Value({{kUserObj, 7, kNoId}}, 1),
        cut,
        Value({{kUserObj, 7, kNoId}, {0x40, 7, 1001}}),
    };
    for (const auto& value : values) {
        AclWriters writers;
        EXPECT_FALSE(ParseAccessAcl(value.data(), value.size(), writers)) << value.size();
    }
}

}  // namespace
