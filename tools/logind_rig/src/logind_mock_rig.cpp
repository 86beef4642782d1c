/*
 * Runs a private dbus-daemon with a python-dbusmock process on it and points
 * DBUS_SYSTEM_BUS_ADDRESS there, so that code under test takes the mock for the real service.
 * SystemBusMockRig owns the two processes and their folder and can stop, continue or replace the
 * mock; LogindMockRig shapes the mock's sessions and seats over D-Bus, as a client. The helpers
 * open a system bus connection of their own for each use, so they work only while that variable
 * names the rig's bus. Errors thrown by sdbus are caught in the public methods and come back as
 * false or 0.
 */
#include "vorn/logind_rig/logind_mock_rig.h"

#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "desktop_rig/rig_process.h"

namespace Vorn::Testing {

namespace {

// Asks the bus and not the service, so a stopped mock still counts as present. An error counts as
// no owner, which lets StartMock simply ask again.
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

// The proxy owns a connection of its own, so calls through two proxies come from different unique
// names. Making one does not prove that the object exists: a missing object shows as an error at
// the first call.
std::unique_ptr<sdbus::IProxy> MockObject(const std::string& path) {
    return sdbus::createProxy(sdbus::createSystemBusConnection(), kLogind, path);
}

// Only whether the call fails matters, so the answer is not stored. It asks for a property of the
// seat interface and therefore fits seat paths alone.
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

// Sets a property of a mock object and tells of it as logind does (PropertiesChanged with the new
// value). The mock's own UpdateProperties cannot carry a structure.
void SetAndTell(const std::string& path, const char* interface, const std::string& name,
                const sdbus::Variant& value) {
    auto object = MockObject(path);
    // The value is set before the signal goes out, so a client that reads the property on hearing
    // the signal gets the new one.
    object->callMethod("Set")
        .onInterface("org.freedesktop.DBus.Properties")
        .withArguments(std::string(interface), name, value);
    // "sa{sv}as" is the signal's signature: the interface, the changed properties with their
    // values, and the names of properties that changed without a value, none here.
    object->callMethod("EmitSignal")
        .onInterface(kMockInterface)
        .withArguments(std::string("org.freedesktop.DBus.Properties"),
                       std::string("PropertiesChanged"), std::string("sa{sv}as"),
                       std::vector<sdbus::Variant>{sdbus::Variant(std::string(interface)),
                                                   sdbus::Variant(Properties{{name, value}}),
                                                   sdbus::Variant(std::vector<std::string>{})});
}

}  // namespace

SystemBusMockRig::SystemBusMockRig(const std::string& templateName, const std::string& busName,
                                   const std::string& parameters)
    : templateName_(templateName), busName_(busName), parameters_(parameters) {
    // mkdtemp writes the folder's name over the X's, so this must be an array of its own and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorn-bus-mock-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "cannot make the rig folder";
        return;
    }
    folder_ = pattern;
    const std::string config = folder_ + "/bus.conf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the daemon reads it. The policy lets any account own any name, which the mock needs
    // to claim a system service's name without root's rights.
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
    // The daemon prints its address once it listens, so this line also tells that clients can
    // connect.
    const std::string address =
        bus_->WaitForLine([](const std::string& line) { return line.rfind("unix:", 0) == 0; });
    if (address.empty()) {
        problem_ = "the private bus did not come up";
        return;
    }
    // The flag tells a variable that was set but empty from one that was not set at all.
    if (const char* saved = getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        savedAddress_ = saved;
    }
    // Must come before the mock starts, because both its --system option and NameHasOwner find the
    // bus through this variable. It holds for the whole process, not just for this object.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    StartMock();
}

void SystemBusMockRig::StartMock() {
    mock_ = std::make_unique<DesktopRig::RigProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                                 templateName_, "-p", parameters_, "-l", folder_ + "/calls.log"},
        std::vector<std::string>{});
    // A safety net of 30 seconds for a loaded machine; the name appears once the mock serves.
    for (int i = 0; i < 300 && !NameHasOwner(busName_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop ends in the same way whether the name appeared or the tries ran out, so the bus is
    // asked once more.
    if (!NameHasOwner(busName_)) {
        problem_ = "the " + templateName_ + " mock did not come up";
    }
}

SystemBusMockRig::~SystemBusMockRig() {
    // A stopped process acts on no signal but SIGKILL until it is continued, so it is woken before
    // it is ended.
    if (frozen_) {
        kill(mock_->Pid(), SIGCONT);
    }
    // The mock goes before the bus it is connected to, and the folder with the bus's socket after
    // both.
    mock_.reset();
    bus_.reset();
    if (hadAddress_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // Empty when mkdtemp failed, and then there is nothing to remove.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool LogindMockRig::AddSession(const Session& session) {
    const sdbus::ObjectPath sessionPath("/org/freedesktop/login1/session/" + session.id);
    // An object path may not be empty, so a session without a seat gets "/" beside an empty seat
    // name. Session "2" on "seat0" gets ("seat0", "/org/freedesktop/login1/seat/seat0").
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
        // The seat must be there before its ActiveSession is set below. One that exists already is
        // kept, so several sessions can share it.
        if (!session.seat.empty() && !ObjectExists(seatPath)) {
            logind->callMethod("AddSeat").onInterface(kMockInterface).withArguments(session.seat);
        }
        // The session is added before the seat names it, so a client that follows the seat's
        // signal finds the object. Its method list is empty: it has properties to read and no
        // methods of its own.
        logind->callMethod("AddObject")
            .onInterface(kMockInterface)
            .withArguments(std::string(sessionPath), std::string(kSessionInterface), properties,
                           Methods{});
        if (!session.seat.empty()) {
            // This replaces the seat's earlier value, so the session added last is the active one.
            SetAndTell(seatPath, kSeatInterface, "ActiveSession",
                       sdbus::Variant(Reference(session.id, sessionPath)));
        }
        return true;
    } catch (const sdbus::Error& error) {
        SetProblem("the logind mock refused the session: " + error.getMessage());
        return false;
    }
}

bool LogindMockRig::SetSessionType(const std::string& id, const std::string& type) {
    try {
        // For a session that was not added the mock answers with an error, which becomes false
        // here.
        SetAndTell("/org/freedesktop/login1/session/" + id, kSessionInterface, "Type",
                   sdbus::Variant(type));
        return true;
    } catch (const sdbus::Error& error) {
        SetProblem("the logind mock refused the type: " + error.getMessage());
        return false;
    }
}

std::size_t LogindMockRig::ActiveSessionReads() const {
    const auto calls = Calls();
    // The whole entry must match, so a read of another seat or of another property is not counted.
    return static_cast<std::size_t>(std::count(
        calls.begin(), calls.end(),
        "Get /org/freedesktop/login1/seat/seat0 org.freedesktop.login1.Seat.ActiveSession"));
}

std::size_t LogindMockRig::ImpersonateLogind() {
    try {
        // The proxy and both objects below share this one connection, so the signals carry a
        // single sender's name and keep their order with the closing GetId call.
        auto connection = sdbus::createSystemBusConnection();
        const std::string self = connection->getUniqueName();
        auto busDriver =
            sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::vector<std::string> names;
        busDriver->callMethod("ListNames")
            .onInterface("org.freedesktop.DBus")
            .storeResultsTo(names);
        // The mock's own unique name serves twice: it is left out of the receivers, and it is
        // named as the old owner in NameOwnerChanged.
        std::string logind;
        busDriver->callMethod("GetNameOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(std::string(kLogind))
            .storeResultsTo(logind);
        // These stand at the paths that logind and the bus use themselves, so the signals differ
        // from theirs in the sender.
        auto seat = sdbus::createObject(*connection, "/org/freedesktop/login1/seat/seat0");
        auto bus = sdbus::createObject(*connection, "/org/freedesktop/DBus");
        const Reference elsewhere("9", sdbus::ObjectPath("/org/freedesktop/login1/session/9"));
        std::size_t told = 0;
        for (const std::string& name : names) {
            // ListNames gives well-known names as well as unique ones. Only names that start with
            // ":" are kept (":1.7", not "org.freedesktop.login1"), so no connection is addressed
            // twice.
            if (name.rfind(':', 0) != 0 || name == self || name == logind) {
                continue;
            }
            auto seatChanged =
                seat->createSignal("org.freedesktop.DBus.Properties", "PropertiesChanged");
            // A destination makes the signal a direct message, which the bus delivers without
            // asking the receiver's match rules.
            seatChanged.setDestination(name);
            seatChanged << std::string(kSeatInterface)
                        << Properties{{"ActiveSession", sdbus::Variant(elsewhere)}}
                        << std::vector<std::string>{};
            seat->emitSignal(seatChanged);
            auto ownerChanged = bus->createSignal("org.freedesktop.DBus", "NameOwnerChanged");
            ownerChanged.setDestination(name);
            // The arguments are the name, its old owner and its new owner.
            ownerChanged << std::string(kLogind) << logind << self;
            bus->emitSignal(ownerChanged);
            ++told;
        }
        // The bus passes one connection's messages on in order: once it has answered this, the
        // signals are on their way to their connections.
        busDriver->callMethod("GetId").onInterface("org.freedesktop.DBus");
        // Also 0, with no problem set, when no other connection was on the bus.
        return told;
    } catch (const sdbus::Error& error) {
        SetProblem("cannot send signals in logind's name: " + error.getMessage());
        return 0;
    }
}

void SystemBusMockRig::Freeze() {
    // SIGSTOP cannot be caught or ignored, and the stopped mock keeps its connection and its name.
    // The flag is set only if the signal was sent, and a second Freeze does nothing.
    if (mock_ && !frozen_) {
        frozen_ = kill(mock_->Pid(), SIGSTOP) == 0;
    }
}

bool SystemBusMockRig::Thaw() {
    if (!frozen_) {
        return true;
    }
    kill(mock_->Pid(), SIGCONT);
    // Cleared before the ping, because the process runs again even if it does not answer in time.
    frozen_ = false;
    // The mock handles what it is sent in order: once it answers a ping sent now, it has answered
    // (and logged) everything that waited.
    try {
        sdbus::createProxy(sdbus::createSystemBusConnection(), busName_, "/")
            ->callMethod("Ping")
            .onInterface("org.freedesktop.DBus.Peer");
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

bool SystemBusMockRig::Restart() {
    // The result is not needed, since this mock is about to be ended; what counts is that it is no
    // longer stopped.
    Thaw();
    // The old mock must be gone before the new one starts, or its name on the bus would make
    // StartMock believe that the new one already serves.
    mock_.reset();
    StartMock();
    // Running looks at the stored problem, which a successful start does not clear, so an earlier
    // failure also gives false here.
    return Running();
}

std::vector<std::string> SystemBusMockRig::Calls() const {
    // Each line of the mock's log is "<time> <method> <arguments>".
    std::vector<std::string> calls;
    // The log is read from its start each time, so the list covers everything in it and not just
    // what is new. A log that cannot be opened gives an empty list.
    std::ifstream log(folder_ + "/calls.log");
    for (std::string line; std::getline(log, line);) {
        // Only the first space separates the time, so "12.5 Get /a b" becomes "Get /a b". A line
        // without a space is left out.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            calls.push_back(line.substr(space + 1));
        }
    }
    return calls;
}

}  // namespace Vorn::Testing
