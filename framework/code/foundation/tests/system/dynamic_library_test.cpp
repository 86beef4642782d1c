#include "vorn/system/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSystemLibrary = "libm.so.6";
constexpr const char* kMissingLibrary = "/nonexistent/libmissing.so";

TEST(DynamicLibraryTest, FailedLoadKeepsCodeAndTextUntilTheNextFailure) {
    Vorn::DynamicLibrary library;
    EXPECT_EQ(library.GetError(), "");
    EXPECT_FALSE(library.Load(kMissingLibrary));
    EXPECT_FALSE(library.IsLoaded());
    const std::string error = library.GetError();
    EXPECT_EQ(error.rfind("2:", 0), 0u) << error;
    EXPECT_NE(error.find(kMissingLibrary), std::string::npos) << error;
    EXPECT_EQ(library.GetSymbol("cos"), nullptr);

    ASSERT_TRUE(library.Load(kSystemLibrary));
    EXPECT_EQ(library.GetError(), error);
}

TEST(DynamicLibraryTest, FindsExportsOnlyWhileLoaded) {
    Vorn::DynamicLibrary library(kSystemLibrary);
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_NE(library.GetSymbol("cos"), nullptr);
    EXPECT_EQ(library.GetSymbol("no_such_export_here"), nullptr);
    library.Unload();
    EXPECT_EQ(library.GetSymbol("cos"), nullptr);
}

TEST(DynamicLibraryTest, FailedLoadUnloadsTheLibraryHeldBefore) {
    Vorn::DynamicLibrary library(kSystemLibrary);
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_FALSE(library.Load(kMissingLibrary));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetSymbol("cos"), nullptr);
}

}  // namespace
