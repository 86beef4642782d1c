#include "vorn/logind_rig/logind_mock_rig.h"

#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "desktop_rig/rig_process.h"

namespace Vorn::Testing {

namespace {

bool NameHasOwner(const std::string& name) {
    try {
        auto bus = sdbus::createProxy(sdbus::createSystemBusConnection(), "org.freedesktop.DBus",
                                      "/org/freedesktop/DBus");
        bool owned = false;
        bus->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name)
            .storeResultsTo(owned);
        return owned;
    } catch (const sdbus::Error&) {
        return false;
    }
}

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";

using Properties = std::map<std::string, sdbus::Variant>;
using Methods = std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>;
using Reference = sdbus::Struct<std::string, sdbus::ObjectPath>;

std::unique_ptr<sdbus::IProxy> MockObject(const std::string& path) {
    return sdbus::createProxy(sdbus::createSystemBusConnection(), kLogind, path);
}

bool ObjectExists(const std::string& path) {
    try {
        MockObject(path)
            ->callMethod("Get")
            .onInterface("org.freedesktop.DBus.Properties")
            .withArguments(std::string(kSeatInterface), std::string("Id"));
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace

SystemBusMockRig::SystemBusMockRig(const std::string& templateName, const std::string& busName,
                                   const std::string& parameters) {
    char pattern[] = "/tmp/vorn-bus-mock-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "cannot make the rig folder";
        return;
    }
    folder_ = pattern;
    const std::string config = folder_ + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>vorn-bus-mock-rig</type><listen>unix:path="
        << folder_ << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        << "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
        << "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    bus_ = std::make_unique<DesktopRig::RigProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
                                 "--print-address", "--config-file=" + config},
        std::vector<std::string>{});
    const std::string address =
        bus_->WaitForLine([](const std::string& line) { return line.rfind("unix:", 0) == 0; });
    if (address.empty()) {
        problem_ = "the private bus did not come up";
        return;
    }
    if (const char* saved = getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        savedAddress_ = saved;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    mock_ = std::make_unique<DesktopRig::RigProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                                 templateName, "-p", parameters, "-l", folder_ + "/calls.log"},
        std::vector<std::string>{});
    // A safety net of 30 seconds for a loaded machine; the name appears once the mock serves.
    for (int i = 0; i < 300 && !NameHasOwner(busName); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!NameHasOwner(busName)) {
        problem_ = "the " + templateName + " mock did not come up";
    }
}

SystemBusMockRig::~SystemBusMockRig() {
    mock_.reset();
    bus_.reset();
    if (hadAddress_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool LogindMockRig::AddSession(const Session& session) {
    const sdbus::ObjectPath sessionPath("/org/freedesktop/login1/session/" + session.id);
    const sdbus::ObjectPath seatPath(
        session.seat.empty() ? std::string("/") : "/org/freedesktop/login1/seat/" + session.seat);
    const sdbus::ObjectPath userPath("/org/freedesktop/login1/user/" + std::to_string(session.uid));
    Properties properties{
        {"Id", sdbus::Variant(session.id)},
        {"Name", sdbus::Variant(std::string("user") + std::to_string(session.uid))},
        {"Type", sdbus::Variant(session.type)},
        {"Class", sdbus::Variant(std::string("user"))},
        {"Active", sdbus::Variant(true)},
        {"State", sdbus::Variant(std::string("active"))},
        {"Remote", sdbus::Variant(session.seat.empty())},
        {"Seat", sdbus::Variant(Reference(session.seat, seatPath))},
        {"User",
         sdbus::Variant(sdbus::Struct<std::uint32_t, sdbus::ObjectPath>(session.uid, userPath))},
        {"Leader", sdbus::Variant(session.leader)},
    };
    try {
        auto logind = MockObject("/org/freedesktop/login1");
        if (!session.seat.empty() && !ObjectExists(seatPath)) {
            logind->callMethod("AddSeat").onInterface(kMockInterface).withArguments(session.seat);
        }
        logind->callMethod("AddObject")
            .onInterface(kMockInterface)
            .withArguments(std::string(sessionPath), std::string(kSessionInterface), properties,
                           Methods{});
        if (!session.seat.empty()) {
            MockObject(seatPath)
                ->callMethod("Set")
                .onInterface("org.freedesktop.DBus.Properties")
                .withArguments(std::string(kSeatInterface), std::string("ActiveSession"),
                               sdbus::Variant(Reference(session.id, sessionPath)));
        }
        return true;
    } catch (const sdbus::Error& error) {
        SetProblem("the logind mock refused the session: " + error.getMessage());
        return false;
    }
}

std::vector<std::string> SystemBusMockRig::Calls() const {
    // Each line of the mock's log is "<time> <method> <arguments>".
    std::vector<std::string> calls;
    std::ifstream log(folder_ + "/calls.log");
    for (std::string line; std::getline(log, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            calls.push_back(line.substr(space + 1));
        }
    }
    return calls;
}

}  // namespace Vorn::Testing
