#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "system/impl/system_bus_link.h"
#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Linux {

// One reading of seat0's graphical session from logind: seat0's ActiveSession, then that session's
// Type, User and Leader, each question sent as soon as the reply before it is there, nobody waiting
// on the bus for any of them. The link hands the replies over (Dispatch, Wait) whenever they come,
// however late: a question waits for logind as long as the lookup lives, and letting the lookup go
// gives it up. Like the link, it is guarded by the link's owner.
class SeatZeroLookup {
public:
    using Clock = std::chrono::steady_clock;
    // Told the path of seat0's active session before that session is asked about, so that a change
    // of the session after logind's answers can be watched for.
    using SessionFound = std::function<void(const std::string& path)>;

    enum class State {
        Asking,      // a question waits for its reply
        Answered,    // Answer() is logind's
        Unanswered,  // no reply is coming: the connection closed, or logind left without one
    };

    SeatZeroLookup(SystemBusLink& bus, SessionFound sessionFound);
    SeatZeroLookup(const SeatZeroLookup&) = delete;
    SeatZeroLookup& operator=(const SeatZeroLookup&) = delete;

    // Sends the first question; false when it cannot be sent.
    bool Start();

    State GetState() const { return state_; }
    // When the question waiting now was sent.
    Clock::time_point Asked() const { return asked_; }
    // Once Answered: seat0's active session when it is graphical; nothing when it is not, or when
    // there is none (logind's error reply is that answer too).
    const std::optional<DesktopSession>& Answer() const { return answer_; }

private:
    // Takes the reply to the question asked last, then asks the next one or settles the answer.
    using Step = void (SeatZeroLookup::*)(sd_bus_message* reply);

    bool Ask(const char* path, const char* interface, const char* name, Step next);
    static int OnReply(sd_bus_message* reply, void* self, sd_bus_error* error);
    void TakeActiveSession(sd_bus_message* reply);
    void TakeType(sd_bus_message* reply);
    void TakeUser(sd_bus_message* reply);
    void TakeLeader(sd_bus_message* reply);
    // Whether the reply ends the lookup before its value is of use: unanswered, or refused (no
    // graphical session then).
    bool EndsHere(BusOutcome outcome);
    void Settle(bool graphical);

    SystemBusLink& bus_;
    const SessionFound sessionFound_;
    BusSlot question_;
    Step next_ = nullptr;
    Clock::time_point asked_{};
    State state_ = State::Asking;
    std::string sessionPath_;
    DesktopSession found_;
    std::optional<DesktopSession> answer_;
};

}  // namespace Linux
}  // namespace Vorn
