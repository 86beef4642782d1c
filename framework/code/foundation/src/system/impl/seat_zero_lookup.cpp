/*
 * Reads seat0's active session from logind as a chain of property questions, where the reply to
 * one sends the next. Start only sends the first; after that OnReply runs the step stored in
 * next_, which either asks again or ends the chain by moving state_ off Asking. Values gather in
 * found_ on the way and reach answer_ only through Settle, so a chain cut short never shows a
 * half-filled session.
 */
#include "system/impl/seat_zero_lookup.h"

#include <cstring>
#include <utility>

#include "system/impl/logind_names.h"
#include "vorn/system/session_info.h"

namespace Vorn {
namespace Linux {

namespace {

// The outcome of a property's reply, its value read into `values` when answered; a value that
// cannot be read is no answer of use, as an error reply is.
template <typename... Values>
BusOutcome ReadValue(sd_bus_message* reply, const char* type, Values*... values) {
    const BusOutcome outcome = SystemBusLink::PropertyValue(reply, type);
    if (outcome == BusOutcome::Answered && sd_bus_message_read(reply, type, values...) < 0) {
        return BusOutcome::Refused;
    }
    return outcome;
}

// An exact match, so "tty" or any other type logind reports counts as not graphical.
bool IsGraphical(const char* type) {
    return std::strcmp(type, "x11") == 0 || std::strcmp(type, "wayland") == 0;
}

}  // namespace

SeatZeroLookup::SeatZeroLookup(SystemBusLink& bus, SessionFound sessionFound)
    : bus_(bus), sessionFound_(std::move(sessionFound)) {}

bool SeatZeroLookup::Start() {
    return Ask(Logind::kSeatZero, Logind::kSeatInterface, "ActiveSession",
               &SeatZeroLookup::TakeActiveSession);
}

bool SeatZeroLookup::Ask(const char* path, const char* interface, const char* name, Step next) {
    question_ = bus_.AskProperty(Logind::kService, path, interface, name, &OnReply, this);
    if (!question_) {
        // The steps ignore Ask's result: a question that cannot be sent mid-chain shows up here,
        // as state_.
        state_ = State::Unanswered;
        return false;
    }
    next_ = next;
    asked_ = Clock::now();
    return true;
}

int SeatZeroLookup::OnReply(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* lookup = static_cast<SeatZeroLookup*>(self);
    // The answered question's slot goes after its step, which may ask the next question.
    const BusSlot answered = std::move(lookup->question_);
    (lookup->*(lookup->next_))(reply);
    return 0;
}

void SeatZeroLookup::TakeActiveSession(sd_bus_message* reply) {
    const char* id = nullptr;
    const char* path = nullptr;
    if (EndsHere(ReadValue(reply, "(so)", &id, &path))) {
        return;
    }
    // A reply such as ("", "/") names no session, which is an answer in itself, not a failure.
    if (id == nullptr || *id == '\0' || path == nullptr || std::strcmp(path, "/") == 0) {
        Settle(false);
        return;
    }
    found_.sessionId = SessionInfo::IdOfLogindSession(id);
    // Copied because the text read belongs to the reply, while the later questions still need the
    // path.
    sessionPath_ = path;
    sessionFound_(sessionPath_);
    Ask(sessionPath_.c_str(), Logind::kSessionInterface, "Type", &SeatZeroLookup::TakeType);
}

void SeatZeroLookup::TakeType(sd_bus_message* reply) {
    const char* type = nullptr;
    if (EndsHere(ReadValue(reply, "s", &type))) {
        return;
    }
    if (!IsGraphical(type)) {
        Settle(false);
        return;
    }
    Ask(sessionPath_.c_str(), Logind::kSessionInterface, "User", &SeatZeroLookup::TakeUser);
}

void SeatZeroLookup::TakeUser(sd_bus_message* reply) {
    uint32_t uid = 0;
    // The "(uo)" signature yields both values, so the path needs a place though only the uid is
    // kept.
    const char* userPath = nullptr;
    if (EndsHere(ReadValue(reply, "(uo)", &uid, &userPath))) {
        return;
    }
    found_.userId = uid;
    Ask(sessionPath_.c_str(), Logind::kSessionInterface, "Leader", &SeatZeroLookup::TakeLeader);
}

void SeatZeroLookup::TakeLeader(sd_bus_message* reply) {
    uint32_t leader = 0;
    // Does not go through EndsHere: a refused Leader still leaves a graphical session to report.
    const BusOutcome outcome = ReadValue(reply, "u", &leader);
    if (outcome == BusOutcome::Unanswered) {
        state_ = State::Unanswered;
        return;
    }
    // The leader is 0 where logind does not tell.
    found_.leader = outcome == BusOutcome::Answered ? leader : 0;
    Settle(true);
}

// When this returns true, state_ is already final and the step must return without asking more.
bool SeatZeroLookup::EndsHere(BusOutcome outcome) {
    switch (outcome) {
        case BusOutcome::Answered:
            return false;
        case BusOutcome::Refused:
            Settle(false);
            return true;
        case BusOutcome::Unanswered:
            state_ = State::Unanswered;
            return true;
    }
    return true;
}

void SeatZeroLookup::Settle(bool graphical) {
    if (graphical) {
        found_.source = DesktopSession::Source::SeatZero;
        answer_ = found_;
    } else {
        // For a "tty" session found_ already holds an id, yet the answer stays empty.
        answer_.reset();
    }
    state_ = State::Answered;
}

}  // namespace Linux
}  // namespace Vorn
