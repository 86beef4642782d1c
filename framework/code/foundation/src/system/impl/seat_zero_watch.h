#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "system/impl/system_bus_link.h"
#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Linux {

// logind's answer to "whose graphical session is seat0's active one", kept between questions. Every
// connection of the local server and every lookup of the user's variables asks it, so it is asked
// of logind once, over one system-bus connection kept open, and kept until logind says it may have
// changed: seat0's ActiveSession, or the Type of the session found, changed, or logind left or
// joined the bus. Where logind does not answer within a bound, it is not asked again for a while:
// meanwhile there is no answer at once. A change of the system bus's address (a test's private
// bus) starts over. Thread-safe: a thread that comes while another asks takes that answer.
class SeatZeroWatch {
public:
    // The one of the process.
    static SeatZeroWatch& Shared();

    SeatZeroWatch() = default;
    SeatZeroWatch(const SeatZeroWatch&) = delete;
    SeatZeroWatch& operator=(const SeatZeroWatch&) = delete;

    // seat0's active session when it is graphical; nothing when it is not, where logind has no
    // seat0 or is not on the bus, and while logind does not answer.
    std::optional<DesktopSession> GraphicalSession();

private:
    using Clock = std::chrono::steady_clock;

    void StartOver(const std::string& address);
    bool Connect(SystemBusLink::Deadline deadline);
    // Asks logind and keeps its answer; false when it did not answer in time.
    bool Ask(SystemBusLink::Deadline deadline);
    // seat0's active session when it is graphical; an error reply is an answer (no session).
    BusOutcome ReadGraphicalSession(SystemBusLink::Deadline deadline,
                                    std::optional<DesktopSession>& session);
    void WatchSession(const std::string& path);
    void DropMatches();
    void Forget();

    static int OnSeatChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnSessionChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnLogindOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);

    std::mutex mutex_;
    std::string address_;
    SystemBusLink bus_;
    BusSlot seatMatch_;
    BusSlot ownerMatch_;
    BusSlot sessionMatch_;
    std::string watchedSession_;
    bool known_ = false;  // answer_ is logind's answer as it stands
    std::optional<DesktopSession> answer_;
    Clock::time_point quietUntil_{};  // logind did not answer: not asked again before then
};

}  // namespace Linux
}  // namespace Vorn
