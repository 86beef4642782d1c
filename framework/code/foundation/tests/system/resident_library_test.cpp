#include "vorn/system/resident_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "temp_tree.h"

namespace {

using Value = int (*)();

bool IsMapped(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

// The library stays mapped when its object goes: what its code left running or allocated must
// outlive whoever opened it.
TEST(ResidentLibraryTest, FindsExportsAndStaysLoadedAfterTheObjectGoes) {
    const std::string path = VORN_DL_DEPENDENCY;
    ASSERT_FALSE(IsMapped(path));
    auto library = std::make_unique<Vorn::ResidentLibrary>(path);
    std::string error;
    const auto value = reinterpret_cast<Value>(library->Find("vorn_dl_dependency_value", error));
    ASSERT_NE(value, nullptr) << error;
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(library->Find("no_such_export_here", error), nullptr);
    EXPECT_EQ(error, path + " has no no_such_export_here");
    library.reset();
    EXPECT_TRUE(IsMapped(path));
}

// A library that could not be opened is not looked for again, even once it is there: the reason
// stays the first one.
TEST(ResidentLibraryTest, AFailedOpenIsNotTriedAgain) {
    TempTree folder;
    const std::string path = folder.Path("later.so");
    Vorn::ResidentLibrary library(path);
    std::string first;
    EXPECT_EQ(library.Find("vorn_dl_dependency_value", first), nullptr);
    EXPECT_EQ(first.rfind("cannot load " + path + " (2:", 0), 0u) << first;

    std::filesystem::copy_file(VORN_DL_DEPENDENCY, path);
    std::string second;
    EXPECT_EQ(library.Find("vorn_dl_dependency_value", second), nullptr);
    EXPECT_EQ(second, first);
}

// A name without a folder is a system library, found where the dynamic loader looks; the typed
// form hands the entry point over as the caller's function pointer type.
TEST(ResidentLibraryTest, FindsASystemLibraryByItsNameWithTypedEntryPoints) {
    Vorn::ResidentLibrary library("libz.so.1");
    using VersionText = const char* (*)();
    VersionText version = nullptr;
    std::string error;
    ASSERT_TRUE(library.Find("zlibVersion", version, error)) << error;
    EXPECT_EQ(std::string(version()).rfind("1.", 0), 0u);

    VersionText missing = version;
    EXPECT_FALSE(library.Find("no_such_export_here", missing, error));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(error, "libz.so.1 has no no_such_export_here");
}

TEST(ResidentLibraryTest, BesideProgramNamesAFileInTheProgramsFolder) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Vorn::ResidentLibrary::BesideProgram("x.so"),
              (program.parent_path() / "x.so").string());
}

}  // namespace
