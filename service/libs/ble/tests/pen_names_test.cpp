/*
 * Pins how a device's name decides whether it counts as a pen and which model character it gets.
 */
#include "libs/ble/pen_names.h"

#include <gtest/gtest.h>

namespace libs {
namespace bluetooth {
namespace {

TEST(PenNames, FilterAcceptsPenNamesAndTheirSuffixedFormsOnly) {
    struct Case {
        const char* name;
        bool isPen;
    };
    // The rejected names show that a match starts at the first character, respects case and needs
    // a whole entry: "Vellix QX" stops short.
    const Case cases[] = {
        {"Vellix QX1", true},     {"Vellix QX1-3F2A", true},
        {"QX2E", true},           {"TAVIK PEN QX2 b", true},
        {"My Vellix QX1", false}, {"vellix qx1", false},
        {"Vellix QX", false},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPenName(c.name), c.isPen) << '"' << c.name << '"';
}

TEST(PenNames, ModelFollowsTheEntryTheNameStartsWith) {
    EXPECT_EQ(PenModelOf("Vellix QX1"), '0');
    EXPECT_EQ(PenModelOf("Vellix QX2"), '9');
    // A suffixed QX1 keeps its model instead of falling back to the QX2 default.
    EXPECT_EQ(PenModelOf("Vellix QX1-3F2A"), '0');
    EXPECT_EQ(PenModelOf("QX2E"), '9');
    // Unknown and empty names also give '9', so that result alone does not prove a pen.
    EXPECT_EQ(PenModelOf("Someone's speaker"), '9');
    EXPECT_EQ(PenModelOf(""), '9');
}

}  // namespace
}  // namespace bluetooth
}  // namespace libs
