/*
 * Runs a table of names, accepted and refused, through IsNameInside and prints the name of a case
 * that fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "vorn/zip/entry_name.h"

namespace {

struct NameCase {
    std::string name;
    bool inside;
};

TEST(ZipEntryName, AcceptsOnlyNamesThatStayInsideTheFolder) {
    // The last case states its length of 3, since a plain literal would end at the NUL and leave
    // "a", an accepted name.
    const NameCase cases[] = {
        {"app.bin", true},     {"fw/app.dat", true},   {"fw/", true},
        {"./a/./b.bin", true}, {"a..b/..c", true},     {"", false},
        {"..", false},         {"../app.bin", false},  {"fw/../../app.bin", false},
        {"fw/..", false},      {"/etc/passwd", false}, {"\\server\\x", false},
        {"fw\\..\\x", false},  {"C:/x.bin", false},    {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Zip::IsNameInside(c.name), c.inside) << c.name;
    }
}

}  // namespace
