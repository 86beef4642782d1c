#include "libs/common/utils/shell_execute.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "libs/common/utils/session.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/process_launcher.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

constexpr const char* kLogName = "libs::common::utils::ShellExecuteOpen";

// AT_EACCESS: the file-system ids decide, which are the user's where FindProgram looks;
// access() would ask the real ids, root's, for which any execute bit will do.
bool IsProgramFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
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
    // As the user sees the files: root would find a program in a folder the user cannot read,
    // and tell that it is there.
    std::string program;
    Vorn::Processes::RunWithUserRights(user, [&] {
        if (IsBareName(target)) {
            program = FindOnPath(target, Vorn::Processes::EnvironmentValue(
                                             user, "PATH", "/usr/local/bin:/usr/bin:/bin"));
        } else if (target.front() == '/' && IsProgramFile(target)) {
            program = target;
        }
    });
    return program;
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
        if (auto* launcher = SessionLauncher()) {
            started = launcher->StartAs(*user, argv);
        }
    } else if (arguments.empty() && !IsBareName(target)) {
        if (auto* launcher = SessionLauncher()) {
            started = launcher->OpenAs(*user, target);
        }
    } else {
        VORN_HOOK_LOG(kLogName, 2) << "\"" << target << "\" is no program that can be started";
    }
    return started != 0;
}

}  // namespace libs::common::utils
