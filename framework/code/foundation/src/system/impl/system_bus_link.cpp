#include "system/impl/system_bus_link.h"

#include <cerrno>
#include <cstdint>

namespace Vorn {
namespace Linux {

SystemBusLink::~SystemBusLink() {
    Close();
}

bool SystemBusLink::Open(const std::string& address) {
    Close();
    std::string problem;  // the caller tells only that logind did not answer
    bus_ = SystemBus::Connect(address, problem);
    return bus_ != nullptr;
}

void SystemBusLink::Close() {
    bus_.reset();
}

bool SystemBusLink::Dispatch() {
    if (!bus_) {
        return false;
    }
    int processed = 0;
    while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (processed < 0 || sd_bus_is_open(bus_.get()) <= 0) {
        Close();
        return false;
    }
    return true;
}

void SystemBusLink::Wait(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    // An interrupted or failed wait is for Dispatch to find out.
    if (bus_ && left.count() > 0) {
        sd_bus_wait(bus_.get(), static_cast<uint64_t>(left.count()));
    }
}

BusSlot SystemBusLink::AddMatch(const std::string& rule, sd_bus_message_handler_t handler,
                                void* userdata) {
    if (!bus_) {
        return nullptr;
    }
    sd_bus_slot* slot = nullptr;
    // Without an install callback a refused rule fails the connection, which Dispatch then sees.
    if (sd_bus_add_match_async(bus_.get(), &slot, rule.c_str(), handler, nullptr, userdata) < 0) {
        return nullptr;
    }
    return BusSlot(slot);
}

BusSlot SystemBusLink::AskProperty(const char* service, const char* path, const char* interface,
                                   const char* name, sd_bus_message_handler_t handler,
                                   void* userdata) {
    sd_bus_message* made = nullptr;
    if (!bus_ || sd_bus_message_new_method_call(bus_.get(), &made, service, path,
                                                "org.freedesktop.DBus.Properties", "Get") < 0) {
        return nullptr;
    }
    const BusMessage call(made);
    if (sd_bus_message_append(call.get(), "ss", interface, name) < 0) {
        return nullptr;
    }
    return Send(call.get(), handler, userdata);
}

BusSlot SystemBusLink::AskNameOwner(const char* name, sd_bus_message_handler_t handler,
                                    void* userdata) {
    sd_bus_message* made = nullptr;
    if (!bus_ || sd_bus_message_new_method_call(bus_.get(), &made, "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "GetNameOwner") < 0) {
        return nullptr;
    }
    const BusMessage call(made);
    if (sd_bus_message_append(call.get(), "s", name) < 0) {
        return nullptr;
    }
    return Send(call.get(), handler, userdata);
}

BusSlot SystemBusLink::Send(sd_bus_message* call, sd_bus_message_handler_t handler,
                            void* userdata) {
    sd_bus_slot* slot = nullptr;
    // UINT64_MAX: no time-out of sd-bus's; the one who asked gives the question up by letting
    // its slot go.
    if (sd_bus_call_async(bus_.get(), &slot, call, handler, userdata, UINT64_MAX) < 0) {
        return nullptr;
    }
    return BusSlot(slot);
}

BusOutcome SystemBusLink::Outcome(sd_bus_message* reply) {
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0) {
        return BusOutcome::Answered;
    }
    // NoReply: sd-bus's own when the connection closes, the bus's when the service left without
    // answering. Any other error is the service's answer, or the bus's for it.
    return sd_bus_message_get_errno(reply) == ETIMEDOUT ? BusOutcome::Unanswered
                                                        : BusOutcome::Refused;
}

BusOutcome SystemBusLink::PropertyValue(sd_bus_message* reply, const char* type) {
    const BusOutcome outcome = Outcome(reply);
    if (outcome == BusOutcome::Answered && sd_bus_message_enter_container(reply, 'v', type) < 0) {
        return BusOutcome::Refused;
    }
    return outcome;
}

}  // namespace Linux
}  // namespace Vorn
