#include "vorn/system/desktop_session.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vorn/system/session_info.h"

namespace Vorn {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSeatZero = "/org/freedesktop/login1/seat/seat0";
constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
// logind answers at once; a wedged bus must not hold a caller for sd-bus's default 25 seconds.
constexpr uint64_t kCallTimeoutMicroseconds = 2'000'000;

struct BusRelease {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageRelease {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusRelease>;
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// A property of a structure type; null when logind does not answer.
Message ReadProperty(sd_bus* bus, const char* path, const char* interface, const char* name,
                     const char* type) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result =
        sd_bus_get_property(bus, kLogind, path, interface, name, &error, &reply, type);
    sd_bus_error_free(&error);
    return Message(result >= 0 ? reply : nullptr);
}

std::string ReadStringProperty(sd_bus* bus, const char* path, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int result =
        sd_bus_get_property_string(bus, kLogind, path, kSessionInterface, name, &error, &value);
    sd_bus_error_free(&error);
    std::string text = result >= 0 && value != nullptr ? value : "";
    std::free(value);
    return text;
}

// The session's leader process; 0 when logind does not tell.
uint32_t ReadLeader(sd_bus* bus, const char* path) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t leader = 0;
    const int result = sd_bus_get_property_trivial(bus, kLogind, path, kSessionInterface, "Leader",
                                                   &error, 'u', &leader);
    sd_bus_error_free(&error);
    return result >= 0 ? leader : 0;
}

bool IsGraphical(const std::string& type) {
    return type == "x11" || type == "wayland";
}

std::optional<DesktopSession> SeatZeroGraphicalSession() {
    sd_bus* opened = nullptr;
    if (sd_bus_open_system(&opened) < 0) {
        return std::nullopt;
    }
    const Bus bus(opened);
    sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);

    const Message active =
        ReadProperty(bus.get(), kSeatZero, kSeatInterface, "ActiveSession", "(so)");
    const char* id = nullptr;
    const char* path = nullptr;
    if (!active || sd_bus_message_read(active.get(), "(so)", &id, &path) < 0 || id == nullptr ||
        *id == '\0' || path == nullptr || std::string(path) == "/") {
        return std::nullopt;
    }
    const std::string sessionPath = path;
    if (!IsGraphical(ReadStringProperty(bus.get(), sessionPath.c_str(), "Type"))) {
        return std::nullopt;
    }
    const Message user =
        ReadProperty(bus.get(), sessionPath.c_str(), kSessionInterface, "User", "(uo)");
    uint32_t uid = 0;
    const char* userPath = nullptr;
    if (!user || sd_bus_message_read(user.get(), "(uo)", &uid, &userPath) < 0) {
        return std::nullopt;
    }
    DesktopSession session;
    session.userId = uid;
    session.source = DesktopSession::Source::SeatZero;
    session.sessionId = SessionInfo::IdOfLogindSession(id);
    session.leader = ReadLeader(bus.get(), sessionPath.c_str());
    return session;
}

std::optional<DesktopSession> NamedSession() {
    const char* text = std::getenv("VORN_SESSION_UID");
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long uid = std::strtoul(text, &end, 10);
    if (*end != '\0' || *text == '-' || uid >= SessionInfo::kNoUser) {
        return std::nullopt;
    }
    DesktopSession session;
    session.userId = static_cast<uint32_t>(uid);
    session.source = DesktopSession::Source::Named;
    return session;
}

}  // namespace

std::optional<DesktopSession> FindDesktopSession() {
    if (auto session = SeatZeroGraphicalSession()) {
        return session;
    }
    return NamedSession();
}

}  // namespace Vorn
