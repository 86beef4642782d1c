#include "vorn/power/power_off.h"

#include <systemd/sd-bus.h>

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/system_bus.h"

namespace Vorn {
namespace Power {

namespace {

constexpr const char* kLogName = "Vorn::Power::RequestPowerOff";
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// The login manager's answer to CanPowerOff; empty when it gave none (the reason logged).
std::string CanPowerOff(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int result =
        sd_bus_call_method(bus, kLogin, kLoginPath, kManager, "CanPowerOff", &error, &reply, "");
    const char* answer = nullptr;
    if (result >= 0) {
        result = sd_bus_message_read(reply, "s", &answer);
    }
    std::string allowed = result >= 0 && answer != nullptr ? answer : "";
    if (result < 0) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager refused or did not answer: "
            << SystemBus::Problem(result, error.name, error.message);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return allowed;
}

}  // namespace

bool RequestPowerOff(std::chrono::milliseconds timeout) {
    // Every step waits at most the time-out: the connection, then each call (the connection's own
    // call time-out).
    std::string problem;
    const SystemBus::Connection bus = SystemBus::Open(timeout, problem);
    if (!bus) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "the login manager cannot be reached: " << problem;
        return false;
    }
    const std::string allowed = CanPowerOff(bus.get());
    if (allowed.empty()) {
        return false;
    }
    if (allowed != "yes") {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager does not allow powering off: " << allowed;
        return false;
    }
    // Not interactive: nobody is there to answer a password prompt.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call_method(bus.get(), kLogin, kLoginPath, kManager, "PowerOff",
                                          &error, nullptr, "b", 0);
    if (result < 0) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager refused or did not answer: "
            << SystemBus::Problem(result, error.name, error.message);
        sd_bus_error_free(&error);
        return false;
    }
    sd_bus_error_free(&error);
    VORN_HOOK_LOG(kLogName, LogInfo) << "power-off requested";
    return true;
}

}  // namespace Power
}  // namespace Vorn
