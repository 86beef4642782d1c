#include "vorn/process/program_scope.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/process/plain_file.h"
#include "vorn/string/string_util.h"
#include "vorn/system/system_bus.h"

namespace Vorn {
namespace Processes {

namespace {

constexpr const char* kLogName = "Vorn::Processes::ProgramScopes";
constexpr const char* kServiceSuffix = ".service";
constexpr std::size_t kCgroupLimit = 64 * 1024;
// A bus or manager that does not answer within this (the connection, then the call) leaves the
// program where it is.
constexpr std::chrono::seconds kCallLimit{5};

// The path of the systemd hierarchy in a /proc/<pid>/cgroup text: the unified one ("0::"), or
// the named one of a hybrid layout, which is where systemd keeps its units there.
std::string SystemdCgroupPath(const std::string& cgroupText) {
    std::istringstream lines(cgroupText);
    std::string unified, named;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) {
            unified = line.substr(3);
        } else if (const std::size_t at = line.find(":name=systemd:"); at != std::string::npos) {
            named = line.substr(at + 14);
        }
    }
    return named.empty() ? unified : named;
}

std::string CgroupText(pid_t pid) {
    std::string text;
    ReadPlainFile("/proc/" + std::to_string(pid) + "/cgroup", kCgroupLimit, text);
    return text;
}

std::string CgroupOf(pid_t pid) {
    return SystemdCgroupPath(CgroupText(pid));
}

class SystemdScopes : public ProgramScopes {
public:
    SystemdScopes(const std::string& serviceUnit, std::chrono::milliseconds settle)
        : stem_(serviceUnit.substr(0, serviceUnit.size() - std::string(kServiceSuffix).size())),
          settle_(settle) {}

    bool Place(pid_t pid, const SessionUser& user) override {
        const std::string scope = "app-" + stem_ + "-" + std::to_string(pid) + ".scope";
        const std::string problem = AskForScope(scope, pid, user);
        if (!problem.empty()) {
            VORN_HOOK_LOG(kLogName, LogFailure)
                << "process " << pid << " stays in this service's unit: the scope " << scope
                << " was refused (" << problem << ")";
            return false;
        }
        // The manager moves the process when the scope's start job runs, just after it answers;
        // the program waits for that, so that whatever it starts lands in the scope too.
        const auto limit = std::chrono::steady_clock::now() + settle_;
        while (!EndsWith(CgroupOf(pid), "/" + scope)) {
            if (std::chrono::steady_clock::now() >= limit) {
                VORN_HOOK_LOG(kLogName, LogFailure)
                    << "process " << pid << " is not yet in its scope " << scope;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // Asks systemd's manager for a transient scope holding the process; what went wrong, or
    // empty once the manager took the request.
    static std::string AskForScope(const std::string& scope, pid_t pid, const SessionUser& user) {
        std::string problem;
        const SystemBus::Connection bus = SystemBus::Open(kCallLimit, problem);
        if (!bus) {
            return problem;
        }
        const std::string description = std::string("Program started for ") + user.name;
        const std::string slice = "user-" + std::to_string(user.uid) + ".slice";
        SystemBus::Error error;
        const int result = sd_bus_call_method(
            bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
            "org.freedesktop.systemd1.Manager", "StartTransientUnit", error.get(), nullptr,
            "ssa(sv)a(sa(sv))", scope.c_str(), "fail", 4, "Description", "s", description.c_str(),
            "PIDs", "au", 1, static_cast<uint32_t>(pid), "Slice", "s", slice.c_str(), "CollectMode",
            "s", "inactive-or-failed", 0);
        if (result < 0) {
            problem = error.Describe(result);
        }
        return problem;
    }

    std::string stem_;
    std::chrono::milliseconds settle_;
};

}  // namespace

std::string ServiceUnitFromCgroup(const std::string& cgroupText) {
    const std::string path = SystemdCgroupPath(cgroupText);
    // A user's own manager runs its services below user@<uid>.service; its programs are the
    // user's already.
    if (path.find("/user@") != std::string::npos) {
        return {};
    }
    const std::string unit = path.substr(path.rfind('/') + 1);
    return EndsWith(unit, kServiceSuffix) && unit.size() > std::string(kServiceSuffix).size()
               ? unit
               : std::string();
}

std::unique_ptr<ProgramScopes> MakeSystemdScopes(const std::string& serviceUnit,
                                                 std::chrono::milliseconds settle) {
    return std::make_unique<SystemdScopes>(serviceUnit, settle);
}

std::unique_ptr<ProgramScopes> ScopesForThisProgram() {
    // systemd's own test of whether it is init.
    if (access("/run/systemd/system", F_OK) != 0) {
        return nullptr;
    }
    const std::string unit = ServiceUnitFromCgroup(CgroupText(getpid()));
    return unit.empty() ? nullptr : MakeSystemdScopes(unit, std::chrono::seconds(1));
}

}  // namespace Processes
}  // namespace Vorn
