// The OpenGL driver preload against a private X server and against a display that is not there.
#include "view/gl_driver_preload.h"

#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <string>

#include "desktop_rig/rig_process.h"
#include "vorn/test_support/eventually.h"

namespace {

// Whether a Mesa driver (a file "*_dri.so") is mapped into this process.
bool GlDriverMapped() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
                   return name.find("_dri.so") != std::string::npos ? 1 : 0;
               },
               nullptr) != 0;
}

TEST(GlDriverPreloadTest, LoadsTheDriverOfTheDisplayAndEndsQuietlyWithoutOne) {
    DesktopRig::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Running()) << xvfb.Problem();
    if (GlDriverMapped()) {
        // The AddressSanitizer run preloads the driver into these tests' processes.
        GTEST_SKIP() << "a driver is mapped before the test (LD_PRELOAD?): its loading cannot show";
    }

    // No X server answers there: the thread ends at once and the object goes without waiting.
    setenv("DISPLAY", ":65000", 1);
    {
        GlDriverPreload preload;
        preload.Start();
    }
    EXPECT_FALSE(GlDriverMapped());

    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    GlDriverPreload preload;
    preload.Start();
    preload.Start();
    EXPECT_TRUE(Vorn::Testing::Eventually(GlDriverMapped));
}

}  // namespace
