/*
 * Checks an object that holds at most one shared library, loaded through the system's loader.
 * Every Load releases the library held before, so a failed one leaves the object empty. A failure
 * leaves a text of the form "code:message", which stays through later successes until another
 * failure replaces it. The fixture libraries, whose paths come in as macros, provoke failures that
 * depend on what a library needs and on how its symbols are bound.
 */
#include "vorn/system/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace {

constexpr const char* kSystemLibrary = "libm.so.6";
constexpr const char* kMissingLibrary = "/nonexistent/libmissing.so";

TEST(DynamicLibraryTest, FailedLoadKeepsCodeAndTextUntilTheNextFailure) {
    Vorn::DynamicLibrary library;
    EXPECT_EQ(library.GetError(), "");
    EXPECT_FALSE(library.Load(kMissingLibrary));
    EXPECT_FALSE(library.IsLoaded());
    const std::string error = library.GetError();
    // ENOENT is 2 on Linux; rfind from position 0 matches only at the very start of the text.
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
    // Null is expected even where the process has libm loaded for its own use.
    EXPECT_EQ(library.GetSymbol("cos"), nullptr);
}

TEST(DynamicLibraryTest, FailedLoadUnloadsTheLibraryHeldBefore) {
    Vorn::DynamicLibrary library(kSystemLibrary);
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_FALSE(library.Load(kMissingLibrary));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetSymbol("cos"), nullptr);
}

// The number before the ":" of a failure text.
int FailureCode(const std::string& error) {
    // "2:message" gives 2. Text that does not begin with a number makes stoi throw, which fails
    // the test.
    return std::stoi(error.substr(0, error.find(':')));
}

TEST(DynamicLibraryTest, TheFailureCodeNamesTheCause) {
    const std::string notElf = ::testing::TempDir() + "vorn_dl_not_elf.so";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before it is loaded.
    std::ofstream(notElf) << "not a library";
    struct Case {
        std::string path;
        int code;
    };
    // A file that is not there gives ENOENT, by path or by bare name. One that is there but cannot
    // be loaded gets a code for its reason: ELIBACC for the library that needs another, ENOSYS for
    // the one with an undefined function.
    const Case cases[] = {
        {kMissingLibrary, ENOENT},           {"libvorn_no_such_library.so", ENOENT},
        {::testing::TempDir(), EISDIR},      {notElf, ENOEXEC},
        {VORN_DL_NEEDS_DEPENDENCY, ELIBACC}, {VORN_DL_UNDEFINED_SYMBOL, ENOSYS},
    };
    for (const auto& c : cases) {
        // A new object for each case, so that an error kept from the case before cannot pass for
        // this one's.
        Vorn::DynamicLibrary library;
        EXPECT_FALSE(library.Load(c.path)) << c.path;
        const std::string error = library.GetError();
        EXPECT_EQ(FailureCode(error), c.code) << error;
        // The loader's own message follows the number.
        EXPECT_GT(error.size(), error.find(':') + 1) << error;
    }
}

TEST(DynamicLibraryTest, FlagsChooseHowSymbolsAreBound) {
    Vorn::DynamicLibrary library;
    // Lazy binding resolves the missing function only when it is called, which never happens.
    EXPECT_TRUE(library.Load(VORN_DL_UNDEFINED_SYMBOL, RTLD_LAZY | RTLD_LOCAL));
    EXPECT_NE(library.GetSymbol("vorn_dl_calls_undefined"), nullptr);
    EXPECT_FALSE(library.Load(VORN_DL_UNDEFINED_SYMBOL, RTLD_NOW));
    EXPECT_EQ(FailureCode(library.GetError()), ENOSYS);
    // Flags without a binding mode bind at once, as the plain form does.
    EXPECT_FALSE(library.Load(VORN_DL_UNDEFINED_SYMBOL, RTLD_LOCAL));
    EXPECT_FALSE(library.Load(VORN_DL_UNDEFINED_SYMBOL, 0));
    EXPECT_TRUE(library.Load(kSystemLibrary, RTLD_LAZY));
    EXPECT_NE(library.GetSymbol("cos"), nullptr);
}

// True while the process has the library loaded, without loading it.
bool IsLoadedInProcess(const char* path) {
    // RTLD_NOLOAD still adds a reference when it finds the library. Without the dlclose below, the
    // check itself would keep the library loaded.
    void* handle = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

TEST(DynamicLibraryTest, EveryLoadReleasesThePreviousLibraryFirst) {
    Vorn::DynamicLibrary library;
    // This fixture serves here because nothing else in the process should hold it, unlike libm. It
    // has to be bound lazily, as binding at once fails.
    ASSERT_TRUE(library.Load(VORN_DL_UNDEFINED_SYMBOL, RTLD_LAZY));
    ASSERT_TRUE(IsLoadedInProcess(VORN_DL_UNDEFINED_SYMBOL));
    EXPECT_FALSE(library.Load(kMissingLibrary));
    EXPECT_FALSE(IsLoadedInProcess(VORN_DL_UNDEFINED_SYMBOL));

    ASSERT_TRUE(library.Load(VORN_DL_UNDEFINED_SYMBOL, RTLD_LAZY));
    library.Unload();
    EXPECT_FALSE(IsLoadedInProcess(VORN_DL_UNDEFINED_SYMBOL));
    library.Unload();  // nothing held: nothing happens
    EXPECT_FALSE(library.IsLoaded());
}

}  // namespace
