#include "vorn/system/resident_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/test_support/temp_folder.h"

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
    Vorn::Testing::TempFolder folder;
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

// Entry points from two libraries, as a feature would declare them.
struct TwoLibraries {
    const char* (*version)();
    unsigned long (*adler32)(unsigned long, const unsigned char*, unsigned int);
    int (*value)();
};

std::vector<std::string> records;
int setUpCalls = 0;

void Collect(const char* /*file*/, int /*line*/, const char* function, int /*level*/,
             const char* text) {
    records.push_back(std::string(function) + " " + text);
}

bool SetUpWell(const TwoLibraries& table, std::string& /*error*/) {
    ++setUpCalls;
    return table.version != nullptr && table.adler32 != nullptr && table.value != nullptr;
}

bool SetUpBadly(const TwoLibraries&, std::string& error) {
    ++setUpCalls;
    error = "its set-up failed";
    return false;
}

class ResidentTableTest : public testing::Test {
protected:
    void SetUp() override {
        records.clear();
        setUpCalls = 0;
        Vorn::SetLogHook(Collect);
    }
    void TearDown() override { Vorn::SetLogHook(nullptr); }

    static Vorn::ResidentTable<TwoLibraries> Make(const char* zlib, const char* versionSymbol,
                                                  Vorn::ResidentTable<TwoLibraries>::SetUp setUp) {
        using Vorn::Entry;
        return Vorn::ResidentTable<TwoLibraries>(
            "Test::Table", "no test feature", setUp,
            Vorn::EntriesOf(zlib, Entry(versionSymbol, &TwoLibraries::version),
                            Entry("adler32", &TwoLibraries::adler32)),
            Vorn::EntriesOf(VORN_DL_DEPENDENCY,
                            Entry("vorn_dl_dependency_value", &TwoLibraries::value)));
    }
};

TEST_F(ResidentTableTest, FillsItsEntriesFromEachLibraryAndSetsThemUpOnce) {
    const auto table = Make("libz.so.1", "zlibVersion", SetUpWell);
    ASSERT_NE(table.Get(), nullptr) << table.Error();
    EXPECT_EQ(std::string(table.Get()->version()).rfind("1.", 0), 0u);
    EXPECT_EQ(table.Get()->adler32(1, nullptr, 0), 1u);
    EXPECT_EQ(table.Get()->value(), 7);
    EXPECT_EQ(setUpCalls, 1);
    EXPECT_TRUE(records.empty());
}

// A missing library or entry point never runs the set-up (it would call through a null entry),
// and the one record names the library, so that the log says what to install.
TEST_F(ResidentTableTest, IsNotUsableWithoutALibraryAnEntryOrItsSetUpAndLogsWhyOnce) {
    struct Case {
        const char* zlib;
        const char* versionSymbol;
        Vorn::ResidentTable<TwoLibraries>::SetUp setUp;
        int setUpCalls;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"libvorn-no-such-library.so.1", "zlibVersion", SetUpWell, 0,
         "cannot load libvorn-no-such-library.so.1 ("},
        {"libz.so.1", "no_such_export_here", SetUpWell, 0, "libz.so.1 has no no_such_export_here"},
        {"libz.so.1", "zlibVersion", SetUpBadly, 1, "its set-up failed"},
    };
    for (const Case& c : cases) {
        records.clear();
        setUpCalls = 0;
        const auto table = Make(c.zlib, c.versionSymbol, c.setUp);
        EXPECT_EQ(table.Get(), nullptr) << c.reasonStart;
        EXPECT_EQ(table.Error().rfind(c.reasonStart, 0), 0u) << table.Error();
        EXPECT_EQ(setUpCalls, c.setUpCalls) << c.reasonStart;
        ASSERT_EQ(records.size(), 1u) << c.reasonStart;
        EXPECT_EQ(records[0], "Test::Table no test feature: " + table.Error());
    }
}

}  // namespace
