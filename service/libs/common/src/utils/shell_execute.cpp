#include "libs/common/utils/shell_execute.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "libs/common/utils/session.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/process_launcher.h"

namespace libs::common::utils {

namespace {

constexpr const char* kLogName = "libs::common::utils::ShellExecuteOpen";

bool IsProgramFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The program a bare name stands for on the user's PATH; empty when there is none.
std::string FindOnPath(const std::string& name, const std::string& searchPath) {
    std::istringstream folders(searchPath);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && folder.front() == '/' && IsProgramFile(folder + "/" + name)) {
            return folder + "/" + name;
        }
    }
    return {};
}

// A bare word that could name a program: no folder, no link scheme.
bool IsBareName(const std::string& target) {
    return target.find('/') == std::string::npos && target.find(':') == std::string::npos;
}

}  // namespace

std::string FindProgram(const Vorn::Processes::SessionUser& user, const std::string& target) {
    if (target.empty()) {
        return {};
    }
    if (IsBareName(target)) {
        return FindOnPath(target, Vorn::Processes::EnvironmentValue(
                                      user, "PATH", "/usr/local/bin:/usr/bin:/bin"));
    }
    return target.front() == '/' && IsProgramFile(target) ? target : std::string();
}

bool ShellExecuteOpen(const std::string& target, const std::vector<std::string>& arguments) {
    if (target.empty() || target.front() == '-') {
        VORN_HOOK_LOG(kLogName, 2) << "refused to open \"" << target << "\"";
        return false;
    }
    const auto user = CurrentSessionUser();
    if (!user) {
        VORN_HOOK_LOG(kLogName, 2) << "nobody is logged on; \"" << target << "\" is not opened";
        return false;
    }
    const std::string program = FindProgram(*user, target);
    pid_t started = 0;
    if (!program.empty()) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        started = SessionLauncher().StartAs(*user, argv);
    } else if (arguments.empty() && !IsBareName(target)) {
        started = SessionLauncher().OpenAs(*user, target);
    } else {
        VORN_HOOK_LOG(kLogName, 2) << "\"" << target << "\" is no program that can be started";
    }
    return started != 0;
}

}  // namespace libs::common::utils
