#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellix {
namespace testing {

// Runs the built VellixService in the foreground for black-box tests, with a registry, data
// folder (its configuration file and log folder inside), named-event folder and backlight folder
// of its own under a temporary folder, and finds its port through the discovery record, read with
// vorn-reg as any local program would.
class ServiceRig {
public:
    ServiceRig();
    ~ServiceRig();
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;

    // Lines of the service's data-folder configuration file (INI), written before Start; a later
    // call for the same name replaces the earlier value. The speech service's hosts (HOLV.HOST,
    // VOICE.HOST) are a closed loopback port unless a test names others.
    void AddSetting(const std::string& section, const std::string& name, const std::string& value);
    // An environment variable for the service, set over the test's own (whose VORN_* variables
    // the service never sees); a later call for the same name replaces the earlier value. The
    // service's system bus (DBUS_SYSTEM_BUS_ADDRESS) is a socket in the rig's folder that nothing
    // listens on unless a test names another. A desktop named with VORN_DESKTOP_DISPLAY is this
    // program's account's (VORN_SESSION_UID) unless the test names another account.
    void SetEnvironment(const std::string& name, const std::string& value);
    // Another program to start in place of the service, with the same folders, environment and
    // settings, found the same way; a benchmark's anchor, for example.
    void SetProgram(const std::string& path) { program_ = path; }
    // Starts the service and waits for its discovery record; false when none appears in time.
    bool Start();
    // Starts the service listening on this loopback port (its "httpserver.h1.port" setting) and
    // returns at once, for a caller that times the start by connecting to the port: the record is
    // not looked for. A program set with SetProgram learns the port as the caller tells it. False
    // when the program could not be started.
    bool StartAtPort(std::uint16_t port);
    // Ends the service with SIGTERM; its exit status, or -1.
    int Stop();
    // Runs another instance to its end; its exit status, or -1.
    int RunSecondInstance();
    // Runs the program with `arguments` to its end as one would by hand, outside the service
    // manager: its exit status, or -1, and what it wrote on standard error in `errors`.
    int RunByHand(const std::vector<std::string>& arguments, std::string& errors) const;
    // Starts the service and waits until it ends by itself, for one that cannot run; its exit
    // status, or -1.
    int RunToItsEnd();

    std::uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Folder() const { return folder_; }
    std::string DataFolder() const;
    std::string LogFolder() const;

    // A value of the discovery record, as vorn-reg prints it; nothing when it is missing.
    std::optional<std::string> RecordValue(const std::string& name) const;

private:
    pid_t Launch() const;
    std::vector<std::string> Environment() const;
    void WriteSettings() const;

    std::string folder_;
    std::string program_;
    std::vector<std::string> settings_;
    std::vector<std::string> extraEnvironment_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// Waits, as a safety net only, until the exit of a child; its status or -1.
int WaitForExit(pid_t pid, std::chrono::seconds limit);

// How many lines of the log files in a folder hold the text.
int CountInLogs(const std::string& folder, const std::string& text);

// The processes the service started from the program of that name beside it (its desktop or sound
// helper), with those arguments (the desktop helper's hot keys: "--hot-keys"), which still run.
std::vector<pid_t> HelpersOf(pid_t service, const std::string& program,
                             const std::vector<std::string>& arguments = {});

// The descriptors above 2 of a process that a program it started would inherit (no
// close-on-exec in /proc/<pid>/fdinfo), each as "<fd> -> <what it names>".
std::vector<std::string> InheritableDescriptorsOf(pid_t pid);

}  // namespace testing
}  // namespace vellix
