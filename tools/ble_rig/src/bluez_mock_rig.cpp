/*
 * Runs dbus-daemon and a mocked BlueZ as child processes in a temporary folder, and steers the
 * mock by starting the rig's script once per operation. Control is the common path: it passes the
 * command's words as arguments, collects the script's standard output and throws on a nonzero
 * exit, while the public methods shape the arguments and interpret the answer. Children inherit
 * this process's environment, so the bus address has to be set before the mock or the script
 * starts. A held pairing is followed through marker files in the rig folder instead.
 */
#include "vorn/ble_rig/bluez_mock_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "vorn/test_support/ending_with_test.h"

extern char** environ;

namespace Vorn::BleRig {
namespace {

// An absolute path, so a python3 without the D-Bus modules that comes first on PATH is not picked
// up.
constexpr const char* kPython = "/usr/bin/python3";

// The child's output goes to stdoutFd, or to logFile when one is named (the mock's chatter).
// It ends with the test, even when the test ends without ending it.
pid_t Spawn(const std::vector<std::string>& program, int stdoutFd = -1,
            const std::string& logFile = {}) {
    // argv below holds pointers into these strings, so args has to stay alive and unchanged until
    // posix_spawn returns.
    const std::vector<std::string> args = Vorn::Testing::EndingWithTest(program);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (!logFile.empty()) {
        // File actions run in the order they were added: standard output is opened on the log
        // first, and only then can standard error be duplicated from it.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the actions can be destroyed before the
    // check and are released on both outcomes.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + program[0]);
    return pid;
}

// Reaps the child. One ended by a signal gives -1, so it cannot pass for exit status 0.
int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(pid_t pid) {
    // The pid fields start at -1, and kill would take -1 as every process this user may signal and
    // 0 as the caller's own group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    Wait(pid);
}

std::string MakeFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array; the caller
    // gets a copy as a string.
    char pattern[] = "/tmp/vorn-ble-rig-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot make the rig folder");
    return pattern;
}

// The policy lets any user own any name, which the mock needs to claim BlueZ's name without root.
// The stream closes on return, so the file is complete before the daemon reads it.
void WriteBusConfig(const std::string& file, const std::string& socket) {
    std::ofstream out(file);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>vorn-ble-rig</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
}

void WaitForFile(const std::string& file) {
    struct stat info {};
    for (int attempt = 0; attempt < 400; ++attempt) {  // a safety net of 20 seconds
        if (stat(file.c_str(), &info) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the rig bus did not come up");
}

}  // namespace

BluezMockRig::BluezMockRig() : folder_(MakeFolder()) {
    const std::string socket = folder_ + "/system_bus_socket";
    const std::string config = folder_ + "/bus.conf";
    WriteBusConfig(config, socket);
    address_ = "unix:path=" + socket;
    // hadAddress_ keeps an unset variable apart from an empty one, so the destructor knows whether
    // to restore or to unset it.
    if (const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        savedAddress_ = saved;
    }
    daemon_ = Spawn({"/usr/bin/dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + config},
                    -1, folder_ + "/bus.log");
    // The mock connects to the bus as it starts, so the socket has to exist first.
    WaitForFile(socket);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    bluez_ = Spawn({kPython, "-m", "dbusmock", "--template", "bluez5"}, -1, folder_ + "/bluez.log");
    Control({"wait", "20"});
}

BluezMockRig::~BluezMockRig() {
    // The mock goes before the daemon, so that it does not lose its bus while still running.
    Stop(bluez_);
    Stop(daemon_);
    if (hadAddress_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    unlink((folder_ + "/bus.conf").c_str());
    unlink((folder_ + "/bluez.log").c_str());
    unlink((folder_ + "/bus.log").c_str());
    unlink((folder_ + "/system_bus_socket").c_str());
    rmdir(folder_.c_str());
}

std::string BluezMockRig::Control(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> command{kPython, VORN_BLE_RIG_SCRIPT};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = -1;
    try {
        pid = Spawn(command, pipeFds[1]);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // The parent's copy of the write end must go before reading; while it is open, read never
    // reports the end of the output and the loop would not finish.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    // The output is drained before Wait, since a script that fills the pipe would block and never
    // exit. A read interrupted by a signal returns -1 and is tried again.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (Wait(pid) != 0)
        throw std::runtime_error("rig command failed: " + args.front());
    return output;
}

void BluezMockRig::AddAdapter(const std::string& name) {
    Control({"add-adapter", name});
}

void BluezMockRig::RemoveAdapter(const std::string& name) {
    Control({"remove-adapter", name});
}

void BluezMockRig::SetPowered(bool powered, const std::string& adapter) {
    Control({"power", adapter, powered ? "on" : "off"});
}

bool BluezMockRig::IsDiscovering(const std::string& adapter) {
    // Adapters are named by their short name here and devices by their full path: "hci0" becomes
    // "/org/bluez/hci0".
    return Flag("/org/bluez/" + adapter, "org.bluez.Adapter1", "Discovering");
}

void BluezMockRig::ConnectOnPairing(const std::string& device) {
    Control({"pairing-connects", device});
}

void BluezMockRig::ForgeDeviceAdded(const std::string& address, const std::string& name,
                                    const std::string& adapter) {
    Control({"foreign-device", adapter, address, name});
}

void BluezMockRig::HoldPairing(const std::string& device) {
    // The script is given the rig folder because that is where PairingStarted and ReleasePairing
    // exchange their marker files.
    Control({"hold-pairing", device, folder_});
}

bool BluezMockRig::PairingStarted() const {
    // Looks for a file rather than asking through Control, as the mock would not answer during a
    // held pairing.
    return ::access((folder_ + "/pairing-started").c_str(), F_OK) == 0;
}

void BluezMockRig::ReleasePairing() {
    std::ofstream(folder_ + "/pairing-released").close();
}

void BluezMockRig::SetLinkUp(const std::string& device, bool up) {
    Control({"link", device, up ? "up" : "down"});
}

bool BluezMockRig::DropLink(const std::string& device, const std::string& eventSocket) {
    try {
        Control({"drop-link", device, eventSocket});
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void BluezMockRig::SetLinkUpUnresolved(const std::string& device) {
    Control({"link", device, "unresolved"});
}

void BluezMockRig::ResolveServices(const std::string& device) {
    Control({"resolve", device});
}

bool BluezMockRig::Advertise(const std::string& device) {
    return Control({"advertise", device}) == "heard\n";
}

bool BluezMockRig::IsConnected(const std::string& device) {
    return Flag(device, "org.bluez.Device1", "Connected");
}

bool BluezMockRig::IsPaired(const std::string& device) {
    return Flag(device, "org.bluez.Device1", "Paired");
}

bool BluezMockRig::IsNotifying(const std::string& characteristicPath) {
    return Flag(characteristicPath, "org.bluez.GattCharacteristic1", "Notifying");
}

bool BluezMockRig::Flag(const std::string& path, const std::string& interface,
                        const std::string& name) {
    // Only the exact text "true" with its newline counts as true; other output reads as false, and
    // a failed command throws instead.
    return Control({"flag", path, interface, name}) == "true\n";
}

std::string BluezMockRig::AddPen(const std::string& address, const std::string& name,
                                 const std::vector<std::string>& omitted,
                                 const std::string& adapter) {
    std::vector<std::string> args{"add-pen", adapter, address, name};
    args.insert(args.end(), omitted.begin(), omitted.end());
    std::string path = Control(args);
    // The trailing newline has to go because callers append to the path: "P\n" becomes "P", from
    // which AudioPath makes "P/service0001/char0002".
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.pop_back();
    return path;
}

void BluezMockRig::SetValue(const std::string& characteristicPath, const std::string& hex) {
    Control({"set-value", characteristicPath, hex});
}

std::vector<std::string> BluezMockRig::Writes(const std::string& characteristicPath) {
    std::istringstream lines(Control({"writes", characteristicPath}));
    std::vector<std::string> writes;
    // getline drops the newlines: "01ff request\n02 command\n" gives two entries, and empty output
    // gives an empty list.
    for (std::string line; std::getline(lines, line);)
        writes.push_back(line);
    return writes;
}

}  // namespace Vorn::BleRig
