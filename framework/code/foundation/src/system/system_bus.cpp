/*
 * Opens connections to the D-Bus system bus within a time limit and puts sd-bus failures into
 * words. Address chooses where to connect, Connect starts the connection, and Open then bounds the
 * method calls and drives the handshake until the bus has accepted it. Failure comes back as a
 * null Connection with the reason in problem. The function objects let smart pointers release
 * sd-bus connections, messages and slots.
 */
#include "vorn/system/system_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "vorn/foundation/exception.h"

namespace Vorn {
namespace SystemBus {

namespace {

// Where the machine's bus listens when the environment names no other.
constexpr const char* kMachineBus = "unix:path=/run/dbus/system_bus_socket";

// sd-bus reports failure as a negative errno, so -2 is looked up as 2, and becomes "error 2" if
// there is no text for it.
std::string ErrnoProblem(int result) {
    const std::string text = SystemErrorMessage(-result);
    return text.empty() ? "error " + std::to_string(-result) : text;
}

// sd-bus waits for the bus's answers to the authentication and to the Hello without a bound of
// ours (the authentication alone for 90 s); so the connection is driven here until the bus has
// taken it in or the deadline passes.
bool WaitUntilTakenIn(sd_bus* bus, std::chrono::milliseconds limit, std::string& problem) {
    // The steady clock keeps the deadline right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (sd_bus_is_ready(bus) > 0) {
            return true;
        }
        int result = sd_bus_process(bus, nullptr);
        if (result < 0) {
            problem = "the bus let the connection go: " + ErrnoProblem(result);
            return false;
        }
        // A positive result means a step was made and more may be ready, so processing goes on
        // without waiting. Zero means there is nothing to do until the bus sends something.
        if (result > 0) {
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            problem = "the bus did not answer within " + std::to_string(limit.count()) + " ms";
            return false;
        }
        // A whole millisecond at least, so that a deadline less than one away is not a busy loop.
        result = sd_bus_wait(bus, Microseconds(std::max(left, std::chrono::milliseconds(1))));
        // A wait cut short by a signal is no failure; the loop goes round and works out the time
        // left again.
        if (result < 0 && result != -EINTR) {
            problem = "cannot wait for the bus: " + ErrnoProblem(result);
            return false;
        }
    }
}

}  // namespace

std::string Address() {
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // A variable that is set but empty counts as not set.
    return named != nullptr && *named != '\0' ? named : kMachineBus;
}

void CloseConnection::operator()(sd_bus* bus) const {
    // Closes without flushing, so messages still queued for sending are dropped.
    sd_bus_close_unref(bus);
}

void ReleaseMessage::operator()(sd_bus_message* message) const {
    sd_bus_message_unref(message);
}

void ReleaseSlot::operator()(sd_bus_slot* slot) const {
    sd_bus_slot_unref(slot);
}

Error::~Error() {
    sd_bus_error_free(&error_);
}

std::string Error::Describe(int result) const {
    return Problem(result, error_.name, error_.message);
}

// 250 ms becomes 250000. Zero and negative durations become 1, because sd-bus takes a call timeout
// of zero as a wish for its default.
std::uint64_t Microseconds(std::chrono::milliseconds duration) {
    return duration.count() <= 0 ? 1 : static_cast<std::uint64_t>(duration.count()) * 1000u;
}

Connection Connect(const std::string& address, std::string& problem) {
    sd_bus* made = nullptr;
    if (const int result = sd_bus_new(&made); result < 0) {
        problem = "cannot make a bus connection: " + ErrnoProblem(result);
        return nullptr;
    }
    // From here the connection is owned, so the early returns release it.
    Connection bus(made);
    // The address and the client mode must be set before the start. Each step runs only if the
    // last succeeded, so result keeps the first error.
    int result = sd_bus_set_address(bus.get(), address.c_str());
    if (result >= 0) {
        // Makes sd-bus send the Hello that a bus expects from its clients.
        result = sd_bus_set_bus_client(bus.get(), 1);
    }
    if (result >= 0) {
        result = sd_bus_start(bus.get());
    }
    if (result < 0) {
        problem = "cannot connect to the system bus at " + address + ": " + ErrnoProblem(result);
        return nullptr;
    }
    return bus;
}

Connection Open(const std::string& address, std::chrono::milliseconds limit, std::string& problem) {
    Connection bus = Connect(address, problem);
    if (!bus) {
        return nullptr;
    }
    if (const int result = sd_bus_set_method_call_timeout(bus.get(), Microseconds(limit));
        result < 0) {
        problem = "cannot bound the calls to the system bus: " + ErrnoProblem(result);
        return nullptr;
    }
    if (!WaitUntilTakenIn(bus.get(), limit, problem)) {
        // The right side is put together before the assignment, so the reason from
        // WaitUntilTakenIn survives at the end of the new text.
        problem = "the system bus at " + address + " did not take the connection in: " + problem;
        return nullptr;
    }
    return bus;
}

Connection Open(std::chrono::milliseconds limit, std::string& problem) {
    return Open(Address(), limit, problem);
}

// A named D-Bus error is preferred to the errno because it says more; its message follows after a
// colon if it has one. Without a name, result must be the negative errno.
std::string Problem(int result, const char* errorName, const char* errorMessage) {
    if (errorName != nullptr) {
        std::string text = errorName;
        if (errorMessage != nullptr && *errorMessage != '\0') {
            text += std::string(": ") + errorMessage;
        }
        return text;
    }
    return ErrnoProblem(result);
}

}  // namespace SystemBus
}  // namespace Vorn
