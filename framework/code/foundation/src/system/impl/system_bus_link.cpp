#include "system/impl/system_bus_link.h"

#include <cerrno>

namespace Vorn {
namespace Linux {

namespace {

// Microseconds left until `deadline`; 0 once it has passed (sd-bus reads 0 as "its default").
uint64_t MicrosecondsLeft(SystemBusLink::Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

}  // namespace

SystemBusLink::~SystemBusLink() {
    Close();
}

bool SystemBusLink::Open(const std::string& address, Deadline deadline) {
    Close();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    std::string problem;  // the caller tells only that logind did not answer
    bus_ = SystemBus::Open(address, left, problem);
    // The matches' answers are not waited for, and are read only after the question that follows
    // them, which may itself run out of time: under the opener's short default they would count as
    // unanswered by then, and sd-bus closes a connection whose match failed. Each question names
    // its own time-out, so the matches get sd-bus's own default (0 stands for it) back.
    return bus_ != nullptr && sd_bus_set_method_call_timeout(bus_.get(), 0) >= 0;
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

BusOutcome SystemBusLink::GetProperty(const char* service, const char* path, const char* interface,
                                      const char* name, const char* type, Deadline deadline,
                                      BusMessage& value) {
    value.reset();
    const uint64_t left = MicrosecondsLeft(deadline);
    if (!bus_ || left == 0) {
        return BusOutcome::Unanswered;
    }
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &made, service, path,
                                       "org.freedesktop.DBus.Properties", "Get") < 0) {
        return BusOutcome::Unanswered;
    }
    const BusMessage call(made);
    if (sd_bus_message_append(call.get(), "ss", interface, name) < 0) {
        return BusOutcome::Unanswered;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call(bus_.get(), call.get(), left, &error, &reply);
    sd_bus_error_free(&error);
    if (result < 0) {
        // A time-out is ours or the bus's (NoReply); an error reply is the service's answer.
        if (sd_bus_is_open(bus_.get()) <= 0) {
            Close();
            return BusOutcome::Unanswered;
        }
        return result == -ETIMEDOUT ? BusOutcome::Unanswered : BusOutcome::Refused;
    }
    value.reset(reply);
    if (sd_bus_message_enter_container(value.get(), 'v', type) < 0) {
        value.reset();
        return BusOutcome::Refused;
    }
    return BusOutcome::Answered;
}

}  // namespace Linux
}  // namespace Vorn
