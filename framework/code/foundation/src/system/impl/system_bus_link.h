#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <string>

#include "vorn/system/system_bus.h"

namespace Vorn {
namespace Linux {

using BusMessage = SystemBus::Message;
// A match on the bus, or a question waiting for its reply; the match ends, or the question is
// given up, with it. It must go before the link's connection closes.
using BusSlot = SystemBus::Slot;

// How a question to a service on the system bus ended, as its reply tells.
enum class BusOutcome {
    Answered,    // the reply is there
    Refused,     // the service, or the bus for it, answered with an error (no such object, no
                 // such service): an answer all the same
    Unanswered,  // no answer is coming: the connection closed, or the service left the bus
                 // without one
};

// One connection to the system bus that nobody waits on longer than they choose: it is opened
// without waiting for the bus's greeting, and questions are sent without waiting for their
// replies, which are handed to their handlers by Dispatch whenever they come. A bus that accepts
// and never speaks, or a service that answers late, holds its caller no longer than the caller
// waits (Wait); what comes later is not lost. Like the sd-bus connection under it, it is not
// thread-safe: its owner guards it.
class SystemBusLink {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    SystemBusLink() = default;
    ~SystemBusLink();
    SystemBusLink(const SystemBusLink&) = delete;
    SystemBusLink& operator=(const SystemBusLink&) = delete;

    // Connects to the bus at `address` (SystemBus::Address()) without waiting for it: what is sent
    // meanwhile goes out once the bus has taken the connection in. False, with nothing open, when
    // the bus cannot be reached.
    bool Open(const std::string& address);
    bool IsOpen() const { return bus_ != nullptr; }
    // The slots on this connection go first (BusSlot).
    void Close();

    // Hands what has come in so far to the matches and the questions' handlers, and moves the
    // connection on (the bus's greeting, what waits to be sent), waiting for nothing. False when
    // the connection broke; it is closed then.
    bool Dispatch();
    // Waits until the connection has something to hand on or to send, or `deadline` passes.
    void Wait(Deadline deadline);

    // Asks the bus for the signals that `rule` matches, handed to `handler` from Dispatch. The bus
    // is not waited for: the rule holds for every question sent after it. Null when the rule
    // cannot be sent.
    BusSlot AddMatch(const std::string& rule, sd_bus_message_handler_t handler, void* userdata);

    // Asks for the property `name` of `interface` at `path` of `service`; the reply goes to
    // `handler` from Dispatch whenever it comes (PropertyValue reads it). The question has no
    // time-out: it waits as long as its slot lives. Null when it cannot be sent.
    BusSlot AskProperty(const char* service, const char* path, const char* interface,
                        const char* name, sd_bus_message_handler_t handler, void* userdata);
    // Asks the bus which connection owns `name` (its unique name, read as "s"), the same way.
    BusSlot AskNameOwner(const char* name, sd_bus_message_handler_t handler, void* userdata);

    // How the question that `reply` answers ended.
    static BusOutcome Outcome(sd_bus_message* reply);
    // The same for a property's reply, which is left entered into the value (of D-Bus type
    // `type`) when answered; a value of another type is an error reply's like.
    static BusOutcome PropertyValue(sd_bus_message* reply, const char* type);

private:
    BusSlot Send(sd_bus_message* call, sd_bus_message_handler_t handler, void* userdata);

    SystemBus::Connection bus_;
};

}  // namespace Linux
}  // namespace Vorn
