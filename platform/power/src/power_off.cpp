#include "vorn/power/power_off.h"

#include <sdbus-c++/sdbus-c++.h>

#include <string>

#include "vorn/application/log_hook.h"

namespace Vorn {
namespace Power {

namespace {

constexpr const char* kLogName = "Vorn::Power::RequestPowerOff";
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

}  // namespace

bool RequestPowerOff(std::chrono::milliseconds timeout) {
    try {
        auto login = sdbus::createProxy(sdbus::createSystemBusConnection(), kLogin, kLoginPath);
        std::string allowed;
        login->callMethod("CanPowerOff")
            .onInterface(kManager)
            .withTimeout(timeout)
            .storeResultsTo(allowed);
        if (allowed != "yes") {
            VORN_HOOK_LOG(kLogName, LogFailure)
                << "the login manager does not allow powering off: " << allowed;
            return false;
        }
        // Not interactive: nobody is there to answer a password prompt.
        login->callMethod("PowerOff")
            .onInterface(kManager)
            .withTimeout(timeout)
            .withArguments(false);
        VORN_HOOK_LOG(kLogName, LogInfo) << "power-off requested";
        return true;
    } catch (const sdbus::Error& error) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager refused or did not answer: " << error.getName() << " "
            << error.getMessage();
        return false;
    }
}

}  // namespace Power
}  // namespace Vorn
