#include "system/impl/seat_zero_watch.h"

#include <cstdlib>
#include <cstring>

#include "vorn/system/session_info.h"

namespace Vorn {
namespace Linux {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSeatZero = "/org/freedesktop/login1/seat/seat0";
constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// logind answers at once; a wedged bus or logind must not hold a caller (an admission of the local
// server, a stop waiting for it) for long. The bound covers connecting and every question of one
// lookup.
constexpr std::chrono::seconds kLookupBound{2};
// How long a logind that did not answer within the bound is left alone; a signal of logind's ends
// the spell sooner.
constexpr std::chrono::seconds kQuietSpell{30};

std::string PropertiesChangedRule(const std::string& path, const char* interface) {
    return std::string("type='signal',sender='") + kLogind + "',path='" + path +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
           interface + "'";
}

// Whether a PropertiesChanged signal (interface, changed values, invalidated names) names the
// property; a signal that cannot be read is taken to name it.
bool NamesProperty(sd_bus_message* message, const char* name) {
    if (sd_bus_message_skip(message, "s") < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
        return true;
    }
    int entered = 0;
    while ((entered = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0) {
            return true;
        }
        if (std::strcmp(key, name) == 0) {
            return true;
        }
        if (sd_bus_message_skip(message, "v") < 0 || sd_bus_message_exit_container(message) < 0) {
            return true;
        }
    }
    if (entered < 0 || sd_bus_message_exit_container(message) < 0) {
        return true;
    }
    char** invalidated = nullptr;
    if (sd_bus_message_read_strv(message, &invalidated) < 0) {
        return true;
    }
    bool named = false;
    for (char** entry = invalidated; entry != nullptr && *entry != nullptr; ++entry) {
        named = named || std::strcmp(*entry, name) == 0;
        std::free(*entry);
    }
    std::free(invalidated);
    return named;
}

bool IsGraphical(const char* type) {
    return std::strcmp(type, "x11") == 0 || std::strcmp(type, "wayland") == 0;
}

}  // namespace

SeatZeroWatch& SeatZeroWatch::Shared() {
    // Never destroyed: a thread may still ask while the process exits.
    static SeatZeroWatch* shared = new SeatZeroWatch;
    return *shared;
}

std::optional<DesktopSession> SeatZeroWatch::GraphicalSession() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string address = SystemBus::Address();
    if (address != address_) {
        StartOver(address);
    } else if (bus_.IsOpen() && !bus_.Dispatch()) {
        // What logind said over the lost connection may have changed unseen since.
        StartOver(address);
    }
    if (known_) {
        return answer_;
    }
    const auto now = Clock::now();
    if (now < quietUntil_) {
        return std::nullopt;
    }
    const auto deadline = now + kLookupBound;
    if ((!bus_.IsOpen() && !Connect(deadline)) || !Ask(deadline)) {
        quietUntil_ = Clock::now() + kQuietSpell;
        return std::nullopt;
    }
    return answer_;
}

void SeatZeroWatch::StartOver(const std::string& address) {
    DropMatches();
    bus_.Close();
    Forget();
    quietUntil_ = {};
    address_ = address;
}

void SeatZeroWatch::DropMatches() {
    seatMatch_.reset();
    ownerMatch_.reset();
    sessionMatch_.reset();
    watchedSession_.clear();
}

bool SeatZeroWatch::Connect(SystemBusLink::Deadline deadline) {
    // Those of a connection lost during a question go with it.
    DropMatches();
    Forget();
    if (!bus_.Open(address_, deadline)) {
        return false;
    }
    // Asked for before any question, so that every change after logind's answer is told.
    seatMatch_ =
        bus_.AddMatch(PropertiesChangedRule(kSeatZero, kSeatInterface), &OnSeatChanged, this);
    ownerMatch_ = bus_.AddMatch(
        std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
            kLogind + "'",
        &OnLogindOwnerChanged, this);
    if (!seatMatch_ || !ownerMatch_) {
        StartOver(address_);
        return false;
    }
    return true;
}

bool SeatZeroWatch::Ask(SystemBusLink::Deadline deadline) {
    std::optional<DesktopSession> session;
    if (ReadGraphicalSession(deadline, session) == BusOutcome::Unanswered) {
        return false;
    }
    answer_ = session;
    known_ = true;
    return true;
}

BusOutcome SeatZeroWatch::ReadGraphicalSession(SystemBusLink::Deadline deadline,
                                               std::optional<DesktopSession>& session) {
    BusMessage active;
    BusOutcome outcome = bus_.GetProperty(kLogind, kSeatZero, kSeatInterface, "ActiveSession",
                                          "(so)", deadline, active);
    const char* id = nullptr;
    const char* path = nullptr;
    if (outcome != BusOutcome::Answered ||
        sd_bus_message_read(active.get(), "(so)", &id, &path) < 0 || id == nullptr || *id == '\0' ||
        path == nullptr || std::strcmp(path, "/") == 0) {
        return outcome;
    }
    const std::string sessionId = id;
    const std::string sessionPath = path;
    WatchSession(sessionPath);

    BusMessage type;
    outcome = bus_.GetProperty(kLogind, sessionPath.c_str(), kSessionInterface, "Type", "s",
                               deadline, type);
    const char* typeName = nullptr;
    if (outcome != BusOutcome::Answered || sd_bus_message_read(type.get(), "s", &typeName) < 0 ||
        !IsGraphical(typeName)) {
        return outcome;
    }

    BusMessage user;
    outcome = bus_.GetProperty(kLogind, sessionPath.c_str(), kSessionInterface, "User", "(uo)",
                               deadline, user);
    uint32_t uid = 0;
    const char* userPath = nullptr;
    if (outcome != BusOutcome::Answered ||
        sd_bus_message_read(user.get(), "(uo)", &uid, &userPath) < 0) {
        return outcome;
    }
    // The leader is 0 where logind does not tell.
    BusMessage leader;
    const BusOutcome led = bus_.GetProperty(kLogind, sessionPath.c_str(), kSessionInterface,
                                            "Leader", "u", deadline, leader);
    uint32_t leaderPid = 0;
    if (led == BusOutcome::Unanswered) {
        return led;
    }
    if (led == BusOutcome::Answered && sd_bus_message_read(leader.get(), "u", &leaderPid) < 0) {
        leaderPid = 0;
    }
    session.emplace();
    session->userId = uid;
    session->source = DesktopSession::Source::SeatZero;
    session->sessionId = SessionInfo::IdOfLogindSession(sessionId);
    session->leader = leaderPid;
    return outcome;
}

void SeatZeroWatch::WatchSession(const std::string& path) {
    if (path == watchedSession_ && sessionMatch_) {
        return;
    }
    sessionMatch_ =
        bus_.AddMatch(PropertiesChangedRule(path, kSessionInterface), &OnSessionChanged, this);
    watchedSession_ = sessionMatch_ ? path : std::string();
}

void SeatZeroWatch::Forget() {
    known_ = false;
    answer_.reset();
}

// The handlers run inside the bus's calls, with mutex_ held by the caller of GraphicalSession.

int SeatZeroWatch::OnSeatChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    if (NamesProperty(message, "ActiveSession")) {
        watch->Forget();
        watch->quietUntil_ = {};
    }
    return 0;
}

int SeatZeroWatch::OnSessionChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    const char* path = sd_bus_message_get_path(message);
    if (path != nullptr && path == watch->watchedSession_ && NamesProperty(message, "Type")) {
        watch->Forget();
        watch->quietUntil_ = {};
    }
    return 0;
}

int SeatZeroWatch::OnLogindOwnerChanged(sd_bus_message*, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    watch->Forget();
    watch->quietUntil_ = {};
    return 0;
}

}  // namespace Linux
}  // namespace Vorn
