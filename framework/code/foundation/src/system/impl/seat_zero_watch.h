#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "system/impl/seat_zero_lookup.h"
#include "system/impl/system_bus_link.h"
#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Linux {

// logind's answer to "whose graphical session is seat0's active one", kept between questions. Every
// connection of the local server and every lookup of the user's variables asks it, so it is asked
// of logind once, over one system-bus connection kept open, and kept until logind says it may have
// changed: seat0's ActiveSession, or the Type of the session found, changed, or logind left or
// joined the bus. Only logind's own signals, and the bus's about logind, say so: any account may
// address a signal to this connection. A caller waits for logind's answer at most a bound; a
// question logind is late with stays outstanding, nobody waiting for it again and nothing asked
// anew, and its answer is taken by the first caller after it comes. A change of the system bus's
// address (a test's private bus) starts over. Thread-safe: a thread that comes while another asks
// takes that answer.
class SeatZeroWatch {
public:
    // The one of the process.
    static SeatZeroWatch& Shared();

    SeatZeroWatch() = default;
    SeatZeroWatch(const SeatZeroWatch&) = delete;
    SeatZeroWatch& operator=(const SeatZeroWatch&) = delete;

    // seat0's active session when it is graphical; nothing when it is not, where logind has no
    // seat0 or is not on the bus, and while logind has not answered.
    std::optional<DesktopSession> GraphicalSession();

private:
    using Clock = SeatZeroLookup::Clock;

    void StartOver(const std::string& address);
    bool Connect();
    bool StartLookup();
    // Takes the answer of a lookup that has ended, and lets go of what a change of logind's has
    // overtaken. True when a lookup ended without an answer.
    bool Collect();
    void WatchSession(const std::string& path);
    bool FromLogind(sd_bus_message* signal) const;
    void DropMatches();
    void Forget();

    static int OnLogindOwner(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnSeatChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnSessionChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);

    std::mutex mutex_;
    std::string address_;
    SystemBusLink bus_;
    BusSlot seatMatch_;
    BusSlot ownerMatch_;
    BusSlot sessionMatch_;
    BusSlot ownerQuestion_;
    std::string watchedSession_;
    // logind's unique name, the sender of its signals; empty while it is not known or logind is
    // not on the bus.
    std::string logindOwner_;
    std::unique_ptr<SeatZeroLookup> lookup_;
    // logind told of a change since the last Collect (the handlers only mark it: they run inside
    // the bus's dispatch, where the lookup's question may be the one being answered).
    bool changed_ = false;
    bool known_ = false;  // answer_ is logind's answer as it stands
    std::optional<DesktopSession> answer_;
};

}  // namespace Linux
}  // namespace Vorn
