#include "system/impl/seat_zero_watch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "system/impl/logind_names.h"

namespace Vorn {
namespace Linux {

namespace {

constexpr const char* kBusDriver = "org.freedesktop.DBus";

// logind answers at once; a wedged bus or logind must not hold a caller (an admission of the local
// server, a stop waiting for it) for long. The bound covers connecting and every question of one
// lookup, and a question outstanding longer is one nobody waits for again.
constexpr std::chrono::seconds kLookupBound{2};

// The bus passes logind's broadcasts on by these rules; what reaches the handlers is still checked
// for its sender, since a signal addressed to this connection reaches them whatever the rules.
std::string PropertiesChangedRule(const std::string& path, const char* interface) {
    return std::string("type='signal',sender='") + Logind::kService + "',path='" + path +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
           interface + "'";
}

std::string LogindOwnerRule() {
    return std::string("type='signal',sender='") + kBusDriver +
           "',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
           "member='NameOwnerChanged',arg0='" +
           Logind::kService + "'";
}

bool SentBy(sd_bus_message* message, const std::string& sender) {
    const char* from = sd_bus_message_get_sender(message);
    return from != nullptr && !sender.empty() && sender == from;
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

}  // namespace

SeatZeroWatch& SeatZeroWatch::Shared() {
    // Never destroyed: a thread may still ask while the process exits.
    static SeatZeroWatch* shared = new SeatZeroWatch;
    return *shared;
}

std::optional<DesktopSession> SeatZeroWatch::GraphicalSession() {
    // From the call on: time spent waiting for another caller counts.
    const auto bound = Clock::now() + kLookupBound;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string address = SystemBus::Address();
    if (address != address_) {
        StartOver(address);
    } else if (bus_.IsOpen() && !bus_.Dispatch()) {
        // What logind said over the lost connection may have changed unseen since.
        StartOver(address);
    }
    if (!bus_.IsOpen() && !Connect()) {
        return std::nullopt;
    }
    bool asked = false;
    for (;;) {
        const bool unanswered = Collect();
        if (known_) {
            return answer_;
        }
        // One that this caller asked is not asked again at once: the next caller asks.
        if (unanswered && asked) {
            return std::nullopt;
        }
        if (!lookup_) {
            if (!StartLookup()) {
                return std::nullopt;
            }
            asked = true;
        }
        const auto until = std::min(bound, lookup_->Asked() + kLookupBound);
        if (Clock::now() >= until) {
            return std::nullopt;
        }
        bus_.Wait(until);
        if (!bus_.Dispatch()) {
            StartOver(address_);
            return std::nullopt;
        }
    }
}

void SeatZeroWatch::StartOver(const std::string& address) {
    Forget();
    DropMatches();
    bus_.Close();
    address_ = address;
}

bool SeatZeroWatch::Connect() {
    // Those of a connection lost go with it.
    Forget();
    DropMatches();
    if (!bus_.Open(address_)) {
        return false;
    }
    // Asked for before any question, so that every change after logind's answers is told; the
    // owner is asked before the first question too, so that it is known once logind's signals
    // that follow its answers come.
    seatMatch_ = bus_.AddMatch(PropertiesChangedRule(Logind::kSeatZero, Logind::kSeatInterface),
                               &OnSeatChanged, this);
    ownerMatch_ = bus_.AddMatch(LogindOwnerRule(), &OnNameOwnerChanged, this);
    ownerQuestion_ = bus_.AskNameOwner(Logind::kService, &OnLogindOwner, this);
    if (!seatMatch_ || !ownerMatch_ || !ownerQuestion_) {
        StartOver(address_);
        return false;
    }
    return true;
}

bool SeatZeroWatch::StartLookup() {
    lookup_ = std::make_unique<SeatZeroLookup>(
        bus_, [this](const std::string& path) { WatchSession(path); });
    if (!lookup_->Start()) {
        lookup_.reset();
        return false;
    }
    return true;
}

bool SeatZeroWatch::Collect() {
    if (changed_) {
        // What was read before the change may be stale: it is read anew.
        changed_ = false;
        Forget();
        return false;
    }
    if (!lookup_) {
        return false;
    }
    switch (lookup_->GetState()) {
        case SeatZeroLookup::State::Asking:
            return false;
        case SeatZeroLookup::State::Answered:
            answer_ = lookup_->Answer();
            known_ = true;
            lookup_.reset();
            return false;
        case SeatZeroLookup::State::Unanswered:
            lookup_.reset();
            return true;
    }
    return false;
}

void SeatZeroWatch::WatchSession(const std::string& path) {
    if (path == watchedSession_ && sessionMatch_) {
        return;
    }
    sessionMatch_ = bus_.AddMatch(PropertiesChangedRule(path, Logind::kSessionInterface),
                                  &OnSessionChanged, this);
    watchedSession_ = sessionMatch_ ? path : std::string();
}

bool SeatZeroWatch::FromLogind(sd_bus_message* signal) const {
    return SentBy(signal, logindOwner_);
}

void SeatZeroWatch::DropMatches() {
    seatMatch_.reset();
    ownerMatch_.reset();
    sessionMatch_.reset();
    ownerQuestion_.reset();
    watchedSession_.clear();
    logindOwner_.clear();
    changed_ = false;
}

void SeatZeroWatch::Forget() {
    lookup_.reset();
    known_ = false;
    answer_.reset();
}

// The handlers run inside the bus's dispatch, with mutex_ held by the caller of GraphicalSession.

int SeatZeroWatch::OnLogindOwner(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    const char* owner = nullptr;
    // An error reply: logind is not on the bus; NameOwnerChanged tells when it comes.
    if (SystemBusLink::Outcome(reply) == BusOutcome::Answered &&
        sd_bus_message_read(reply, "s", &owner) >= 0 && owner != nullptr) {
        watch->logindOwner_ = owner;
    } else {
        watch->logindOwner_.clear();
    }
    return 0;
}

int SeatZeroWatch::OnSeatChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    if (watch->FromLogind(message) && NamesProperty(message, "ActiveSession")) {
        watch->changed_ = true;
    }
    return 0;
}

int SeatZeroWatch::OnSessionChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    const char* path = sd_bus_message_get_path(message);
    if (path != nullptr && path == watch->watchedSession_ && watch->FromLogind(message) &&
        NamesProperty(message, "Type")) {
        watch->changed_ = true;
    }
    return 0;
}

int SeatZeroWatch::OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* watch = static_cast<SeatZeroWatch*>(self);
    // Only the bus itself tells who owns a name.
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (!SentBy(message, kBusDriver) ||
        sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 ||
        std::strcmp(name, Logind::kService) != 0) {
        return 0;
    }
    watch->logindOwner_ = newOwner;
    watch->changed_ = true;
    return 0;
}

}  // namespace Linux
}  // namespace Vorn
