/*
 * Checks that a library loaded at run time can call back into this program through the entry
 * points defined here. One test compares the global application seen by the library with the one
 * set in the program. The other registers exit callbacks in a forked child and reads the order in
 * which they ran from a file.
 */
#include "vorn/application/program_exports.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "application/fake_application.h"
#include "vorn/application/global_application.h"

VORN_DEFINE_PROGRAM_EXPORTS();

namespace {

// The caller states the function type, which must match the library's definition because dlsym
// returns an untyped address.
template <typename Function>
Function* Probe(void* library, const char* name) {
    return reinterpret_cast<Function*>(::dlsym(library, name));
}

void* LoadProbe() {
    // RTLD_NOW resolves the library's open references during loading, so a missing export fails
    // here and not at the first call.
    void* library = ::dlopen(VORN_EXPORTS_PROBE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << ::dlerror();
    return library;
}

TEST(ProgramExportsTest, ALibraryLoadedLaterFindsTheGlobalApplication) {
    void* library = LoadProbe();
    ASSERT_NE(library, nullptr);
    auto* globalApplication = Probe<Vorn::ApplicationBase*()>(library, "ProbeGlobalApplication");
    ASSERT_NE(globalApplication, nullptr);
    EXPECT_EQ(globalApplication(), nullptr);
    VornTest::FakeApplication application;
    Vorn::SetGlobalApplication(&application);
    EXPECT_EQ(globalApplication(), &application);
    Vorn::SetGlobalApplication(nullptr);
    EXPECT_EQ(globalApplication(), nullptr);
    ::dlclose(library);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// In a child: a library registers callbacks A, B (which registers D while the list runs) and C,
// the program registers an empty one, and the child ends through exit with code 69.
TEST(ProgramExportsTest, CallbacksRunInOrderAtExitAlsoAfterAFailedRun) {
    const std::string path = ::testing::TempDir() + "vorn_at_exit_order";
    // The callbacks append to the file, so text left by an earlier run would spoil the comparison.
    std::remove(path.c_str());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void* library = ::dlopen(VORN_EXPORTS_PROBE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ::_exit(1);
        }
        auto* registerText = Probe<void(const char*, const char*)>(library, "ProbeRegisterAtExit");
        auto* registerNested =
            Probe<void(const char*, const char*, const char*)>(library, "ProbeRegisterNested");
        registerText(path.c_str(), "A");
        registerNested(path.c_str(), "B", "D");
        // An empty std::function throws when called; C, registered after it, must still run.
        ___RegisterAtExitImpl___(std::function<void()>());
        registerText(path.c_str(), "C");
        // Ends through std::exit because _exit would skip the exit callbacks.
        std::exit(69);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 69);
    // D comes last because it joins the list only while B runs, when C is already registered.
    EXPECT_EQ(ReadFile(path), "ABCD");
}

}  // namespace
