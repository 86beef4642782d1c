#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <string>

#include "vorn/system/system_bus.h"

namespace Vorn {
namespace Linux {

using BusMessage = SystemBus::Message;
// A match on the bus; the match ends with it. It must go before the link's connection closes.
using BusSlot = SystemBus::Slot;

// How a question to a service on the system bus ended.
enum class BusOutcome {
    Answered,    // the reply is there
    Refused,     // the service, or the bus for it, answered with an error (no such object, no
                 // such service): an answer all the same
    Unanswered,  // nothing came in time, or the connection failed
};

// One connection to the system bus, opened and asked within deadlines: a bus that accepts and never
// speaks, or a service that never answers, holds its caller no longer than the caller's deadline
// (sd-bus's own waits for the bus's greeting and for a reply are much longer). Like the sd-bus
// connection under it, it is not thread-safe: its owner guards it.
class SystemBusLink {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    SystemBusLink() = default;
    ~SystemBusLink();
    SystemBusLink(const SystemBusLink&) = delete;
    SystemBusLink& operator=(const SystemBusLink&) = delete;

    // Connects to the bus at `address` (SystemBus::Address()) and waits until `deadline` for its
    // greeting (the answer to Hello). False, with nothing open, when it does not come.
    bool Open(const std::string& address, Deadline deadline);
    bool IsOpen() const { return bus_ != nullptr; }
    // The matches on this connection go first (BusSlot).
    void Close();

    // Hands what has come in so far to the matches, waiting for nothing. False when the connection
    // broke; it is closed then.
    bool Dispatch();

    // Asks the bus for the signals that `rule` matches, handed to `handler` from Dispatch (and from
    // the waits of Open and GetProperty). The bus is not waited for: the rule holds for every
    // question sent after it. Null when the rule cannot be sent.
    BusSlot AddMatch(const std::string& rule, sd_bus_message_handler_t handler, void* userdata);

    // Reads the property `name` (of D-Bus type `type`) of `interface` at `path` of `service`,
    // waiting until `deadline`; when answered, `value` is the reply, ready to read the value from.
    BusOutcome GetProperty(const char* service, const char* path, const char* interface,
                           const char* name, const char* type, Deadline deadline,
                           BusMessage& value);

private:
    SystemBus::Connection bus_;
};

}  // namespace Linux
}  // namespace Vorn
