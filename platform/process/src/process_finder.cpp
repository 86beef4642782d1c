#include "vorn/process/process_finder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pidfd.h"

namespace Vorn {
namespace Processes {

namespace {

namespace fs = std::filesystem;

// The kernel names an executable by its resolved path.
bool ResolvedPath(const std::string& path, fs::path& resolved) {
    std::error_code error;
    resolved = fs::weakly_canonical(path, error);
    return !error;
}

bool RunsExecutable(const fs::path& process, const fs::path& executable) {
    std::error_code error;
    return fs::read_symlink(process / "exe", error) == executable && !error;
}

// Whether the process's real and effective user ids (the first two of the "Uid:" line of its
// status) are both `uid`.
bool RunsAs(const fs::path& process, uid_t uid) {
    std::ifstream status(process / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream ids(line.substr(4));
            long real = -1, effective = -1;
            ids >> real >> effective;
            return ids && real == static_cast<long>(uid) && effective == static_cast<long>(uid);
        }
    }
    return false;
}

}  // namespace

std::vector<pid_t> FindByExecutable(const std::string& path, const std::string& procFolder) {
    fs::path wanted;
    if (!ResolvedPath(path, wanted)) {
        return {};
    }
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(procFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (RunsExecutable(entry.path(), wanted)) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<pid_t> FindByExecutableAs(const std::string& path, uid_t uid,
                                      const std::string& procFolder) {
    std::vector<pid_t> found = FindByExecutable(path, procFolder);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&procFolder, uid](pid_t pid) {
                                   return !RunsAs(fs::path(procFolder) / std::to_string(pid), uid);
                               }),
                found.end());
    return found;
}

bool KillIfRunningAs(pid_t pid, const std::string& path, uid_t uid) {
    fs::path wanted;
    if (pid <= 0 || !ResolvedPath(path, wanted)) {
        return false;
    }
    const int pidfd = OpenPidFd(pid);
    if (pidfd < 0) {
        return false;
    }
    // Held now: what /proc shows under the id is this process, or it has ended already (and the
    // signal then reaches nobody).
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    const bool ended = RunsExecutable(process, wanted) && RunsAs(process, uid) && SendKill(pidfd);
    close(pidfd);
    return ended;
}

}  // namespace Processes
}  // namespace Vorn
