#include "vorn/logind_rig/logind_mock_rig.h"

#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
