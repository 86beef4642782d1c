/*
 * Checks the braced upper-case text of a GUID, with leading zeros kept in each field.
 */
#include "vorn/extras/string/guid_text.h"

#include <gtest/gtest.h>

namespace Vorn {
namespace {

TEST(GuidText, WritesTheFieldsBracedInUpperCase) {
    GUID id;
    id.Data1 = 0x0123abcd;
    id.Data2 = 0x00ef;
    id.Data3 = 0xa001;
    // The first two bytes form the fourth group, the other six the last.
    const std::uint8_t tail[8] = {0x0a, 0xbc, 0x00, 0x11, 0x22, 0x33, 0xde, 0xff};
    std::copy(tail, tail + 8, id.Data4);
    EXPECT_EQ(GuidToString(id), "{0123ABCD-00EF-A001-0ABC-00112233DEFF}");
    EXPECT_EQ(GuidToString(GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace Vorn
