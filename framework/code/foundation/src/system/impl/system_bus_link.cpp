#include "system/impl/system_bus_link.h"

#include <cerrno>
#include <cstdlib>

namespace Vorn {
namespace Linux {

namespace {

constexpr const char* kSystemBusSocket = "unix:path=/run/dbus/system_bus_socket";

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

std::string SystemBusLink::CurrentAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : kSystemBusSocket;
}

bool SystemBusLink::Open(const std::string& address, Deadline deadline) {
    Close();
    sd_bus* opened = nullptr;
    if (sd_bus_new(&opened) < 0) {
        return false;
    }
    std::unique_ptr<sd_bus, BusRelease> bus(opened);
    // As sd_bus_open_system does it, but without its unbounded wait for the greeting.
    if (sd_bus_set_address(bus.get(), address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus.get(), 1) < 0 || sd_bus_start(bus.get()) < 0) {
        return false;
    }
    while (sd_bus_is_ready(bus.get()) <= 0) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) {
            return false;
        }
        if (processed > 0) {
            continue;
        }
        const uint64_t left = MicrosecondsLeft(deadline);
        if (left == 0) {
            return false;
        }
        const int waited = sd_bus_wait(bus.get(), left);
        if (waited < 0 && waited != -EINTR) {
            return false;
        }
    }
    bus_ = std::move(bus);
    return true;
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
