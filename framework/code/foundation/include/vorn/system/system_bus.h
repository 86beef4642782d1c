#pragma once

// Holders of sd-bus's objects (libsystemd, which a caller that talks over them links itself). The
// error's holder keeps sd-bus's error by value, so its type, which sd-bus declares without a tag
// that could be declared ahead, comes with sd-bus's header.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Vorn {
namespace SystemBus {

// Closes a connection without waiting for what it has not sent yet: a bus that stopped reading
// must not hold the one who lets go of it.
struct CloseConnection {
    void operator()(sd_bus* bus) const;
};
using Connection = std::unique_ptr<sd_bus, CloseConnection>;

// A message, and a slot (a match or a pending call, which ends with it), each let go of once.
struct ReleaseMessage {
    void operator()(sd_bus_message* message) const;
};
using Message = std::unique_ptr<sd_bus_message, ReleaseMessage>;
struct ReleaseSlot {
    void operator()(sd_bus_slot* slot) const;
};
using Slot = std::unique_ptr<sd_bus_slot, ReleaseSlot>;

// The error a call fills in when it fails, freed once.
class Error {
public:
    Error() = default;
    ~Error();
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    // For the call to fill in.
    sd_bus_error* get() { return &error_; }
    // What went wrong in the call that returned `result` (negative): Problem() of this error.
    std::string Describe(int result) const;

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Where the system bus is: DBUS_SYSTEM_BUS_ADDRESS, else the machine's own socket.
std::string Address();

// Connects to the system bus at `address` without waiting for the bus to take the connection in:
// what is sent meanwhile goes out once it has, sd_bus_process driving the connection there (sd-bus
// gives up on a bus that has not let it in within 90 s). Null, with the reason in `problem`, when
// the bus cannot be reached.
Connection Connect(const std::string& address, std::string& problem);

// Connects to the system bus at `address` and waits at most `limit` until the bus has taken the
// connection in (authentication, then its Hello), which sd-bus alone waits for up to 90 s: a bus
// that accepts connections but never answers holds nobody. Calls that name no time-out of their
// own wait at most `limit` too. Null, with the reason in `problem`, when the bus cannot be reached
// or does not take the connection in time. Like every sd-bus connection, it is used by one thread
// at a time.
Connection Open(const std::string& address, std::chrono::milliseconds limit, std::string& problem);
// The same, at the bus Address() names now.
Connection Open(std::chrono::milliseconds limit, std::string& problem);

// A time-out for sd-bus, in microseconds; at least one, since sd-bus reads 0 as its default.
std::uint64_t Microseconds(std::chrono::milliseconds duration);

// What went wrong in a call that returned `result` (negative): the name and message of the bus
// error it set (its `name` and `message`; no name when it set none), else the system's text for
// the number.
std::string Problem(int result, const char* errorName = nullptr,
                    const char* errorMessage = nullptr);

}  // namespace SystemBus
}  // namespace Vorn
