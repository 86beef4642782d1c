#include "view/font_alias.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string FamilyFor(const char* requested) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(requested));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    FcChar8* name = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
        family = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(pattern);
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    return family;
}

class FontAliasTest : public ::testing::Test {
protected:
    // The aliases go into the process's current configuration, which fontconfig makes on first use
    // and keeps until FcFini. In the program Qt's platform layer releases it when it closes; here
    // nothing else uses fontconfig, so the test releases it (else its patterns, which fontconfig
    // links by offsets a leak checker cannot follow, are reported as leaked at exit).
    void TearDown() override { FcFini(); }
};

TEST_F(FontAliasTest, TheScreensFontIsDrawnByTheInstalledCjkFont) {
    EXPECT_FALSE(LoadFontAliases("/nonexistent/vellix-fonts.conf"));
    ASSERT_TRUE(LoadFontAliases(VELLIX_FONT_ALIASES));
    EXPECT_EQ(FamilyFor("Microsoft YaHei"), "Noto Sans CJK SC");
}

TEST_F(FontAliasTest, AliasesLoadedOnTheirOwnThreadHoldOnceWaitedFor) {
    {
        FontAliasPreload missing("/nonexistent/vellix-fonts.conf");
        EXPECT_FALSE(missing.Wait());
        EXPECT_FALSE(missing.Wait());
    }
    FontAliasPreload preload(VELLIX_FONT_ALIASES);
    ASSERT_TRUE(preload.Wait());
    EXPECT_EQ(FamilyFor("Microsoft YaHei"), "Noto Sans CJK SC");
    // An object that goes without being asked still ends its thread first.
    FontAliasPreload unasked(VELLIX_FONT_ALIASES);
}

}  // namespace
