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
    SystemBus::Error error;
    sd_bus_message* answered = nullptr;
    int result = sd_bus_call_method(bus, kLogin, kLoginPath, kManager, "CanPowerOff", error.get(),
                                    &answered, "");
    const SystemBus::Message reply(answered);
    const char* answer = nullptr;
    if (result >= 0) {
        result = sd_bus_message_read(reply.get(), "s", &answer);
    }
    if (result < 0) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager refused or did not answer: " << error.Describe(result);
        return "";
    }
    return answer != nullptr ? answer : "";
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
    SystemBus::Error error;
    const int result = sd_bus_call_method(bus.get(), kLogin, kLoginPath, kManager, "PowerOff",
                                          error.get(), nullptr, "b", 0);
    if (result < 0) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "the login manager refused or did not answer: " << error.Describe(result);
        return false;
    }
    VORN_HOOK_LOG(kLogName, LogInfo) << "power-off requested";
    return true;
}

}  // namespace Power
}  // namespace Vorn
