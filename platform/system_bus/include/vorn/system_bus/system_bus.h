#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// For the sources that talk to the system bus through sd-bus (libsystemd).

namespace Vorn {
namespace SystemBus {

// Closes a connection without waiting for what it has not sent yet: a bus that stopped reading
// must not hold the one who lets go of it.
struct CloseConnection {
    void operator()(sd_bus* bus) const;
};
using Connection = std::unique_ptr<sd_bus, CloseConnection>;

// Connects to the system bus (the one DBUS_SYSTEM_BUS_ADDRESS names, else the machine's) and waits
// at most `limit` until the bus has taken the connection in (authentication, then its Hello): a
// bus that accepts connections but never answers holds nobody. Calls that name no time-out of
// their own wait at most `limit` too. Null, with the reason in `problem`, when the bus cannot be
// reached or does not take the connection in time. Like every sd-bus connection, it is used by
// one thread at a time.
Connection Open(std::chrono::milliseconds limit, std::string& problem);

// A time-out for sd-bus, in microseconds.
std::uint64_t Microseconds(std::chrono::milliseconds duration);

// What went wrong in a call that returned `result` (negative) and set `error`, or only returned
// it: the error's name and message, else the system's text for the number.
std::string Problem(const sd_bus_error& error, int result);

}  // namespace SystemBus
}  // namespace Vorn
