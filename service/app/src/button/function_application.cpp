#include "button/function_application.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "button/application_path_check.h"
#include "button/button_log.h"
#include "button/session_programs.h"
#include "libs/common/utils/launcher_start.h"
#include "vorn/process/session_user.h"

namespace libs {
namespace button {

namespace {

bool IsProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

FunctionApplication::FunctionApplication(std::shared_ptr<SessionPrograms> programs)
    : programs_(std::move(programs)) {}

bool FunctionApplication::StartProcess(const std::string& path) {
    std::error_code error;
    pid_t started = 0;
    if (!path.empty() && std::filesystem::exists(path, error)) {
        // A launcher starts its application, as the desktop would; any other file that is no
        // program opens with the user's program for its type.
        started = common::utils::IsLauncherFile(path) ? programs_->StartLauncher(path)
                  : IsProgram(path)                   ? programs_->Start({path})
                                                      : programs_->Open(path);
    }
    if (started != 0) {
        BUTTON_LOG(1) << "Open application succeed: [" << path << "]";
        return true;
    }
    BUTTON_LOG(1) << "Open application failed: [" << path << "]";
    if (toastCallback) {
        toastCallback("当前路径下无法找到设置的应用，请重新配置");
    }
    return false;
}

std::string FunctionApplication::RefusePath(const std::string& path,
                                            std::optional<uid_t> sender) const {
    const auto user = programs_->User();
    if (sender && *sender != 0 && *sender != geteuid() && (!user || user->uid != *sender)) {
        return "the sender, uid " + std::to_string(*sender) + ", is not the desktop's user";
    }
    if (path.empty()) {
        return std::string();
    }
    if (!user) {
        return "nobody is logged on, whose rights would look at it";
    }
    if (std::string refused = RefuseApplicationPath(*user, path); !refused.empty()) {
        return refused;
    }
    // What the user's rights showed is that user's to keep: once another user has the desktop,
    // the path would be kept for someone it was not looked at for.
    const auto after = programs_->User();
    if (!after || after->uid != user->uid) {
        return "the desktop's user changed while the path was looked at";
    }
    return std::string();
}

std::optional<uid_t> FunctionApplication::DesktopUser() const {
    return programs_->UserId();
}

}  // namespace button
}  // namespace libs
