// The start's environment is complete before the program's first thread: what the start writes
// later replaces values and never adds a name, which would move the list under threads reading it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSize>
#include <cstdlib>

#include "view/scale_factor.h"
#include "view/start_environment.h"
#include "vorn/test_support/environment_list.h"

namespace {

using Vorn::Testing::CurrentEnvironmentList;
using Vorn::Testing::EndTestProcess;

struct BackendCase {
    const char* backend;  // QT_QUICK_BACKEND, or none for OpenGL
    const char* renderLoop;
};

// Runs in the death test's own process: the test program's environment is left as it was.
[[noreturn]] void PrepareThenSetTheScaleFactor(const BackendCase& backendCase) {
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QT_SCALE_FACTOR",
                             "QML_XHR_ALLOW_FILE_READ", "QSG_RENDER_LOOP"}) {
        unsetenv(name);
    }
    if (backendCase.backend != nullptr) {
        setenv("QT_QUICK_BACKEND", backendCase.backend, 1);
    }
    PrepareStartEnvironment();
    const Vorn::Testing::EnvironmentList prepared = CurrentEnvironmentList();
    if (!setGlobalScaleFactor(QSize(3840, 2160))) {
        EndTestProcess(2, "no scale factor set");
    }
    if (CurrentEnvironmentList() != prepared) {
        EndTestProcess(3, "the scale factor's write added to the environment");
    }
    if (qgetenv("QT_SCALE_FACTOR") != "2") {
        EndTestProcess(4, "the scale factor is not the screen's");
    }
    if (qgetenv("QML_XHR_ALLOW_FILE_READ") != "1") {
        EndTestProcess(5, "the screens may not read their resources");
    }
    if (qgetenv("QSG_RENDER_LOOP") != backendCase.renderLoop) {
        EndTestProcess(6, "not the render loop of the backend");
    }
    EndTestProcess(0, "");
}

TEST(StartEnvironmentTest, TheScaleFactorIsWrittenInPlaceUnderEitherBackend) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BackendCase& backendCase :
         {BackendCase{nullptr, "basic"}, BackendCase{"software", ""}}) {
        SCOPED_TRACE(backendCase.backend != nullptr ? backendCase.backend : "opengl");
        EXPECT_EXIT(PrepareThenSetTheScaleFactor(backendCase), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
