// Loading the MQTT library's entry points from a library that is missing or is not the one the
// client was built against.
#include "mosquitto_library.h"

#include <gtest/gtest.h>

#include <string>

#include "vorn/system/resident_library.h"

namespace {

// Neither case may run the library's set-up (a null entry point would crash), and the reason names
// the library so that the log says what to install.
TEST(MosquittoLibrary, AMissingLibraryOrEntryPointFailsWithTheLibrarysName) {
    struct Case {
        const char* library;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"libvorn-no-such-mqtt.so.1", "cannot load libvorn-no-such-mqtt.so.1 ("},
        {"libz.so.1", "libz.so.1 has no mosquitto_lib_init"},
    };
    for (const Case& c : cases) {
        Vorn::ResidentLibrary library(c.library);
        Holv::Internal::MosquittoLibrary mosquitto{};
        std::string error;
        EXPECT_FALSE(Holv::Internal::LoadMosquitto(library, mosquitto, error)) << c.library;
        EXPECT_EQ(error.rfind(c.reasonStart, 0), 0u) << error;
    }
}

}  // namespace
