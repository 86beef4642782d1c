#include "button/function_application.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "button/application_path_check.h"
#include "button/button_log.h"
#include "button/session_programs.h"
#include "libs/common/utils/launcher_start.h"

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

std::string FunctionApplication::RefusePath(const std::string& path) const {
    if (path.empty()) {
        return std::string();
    }
    const auto user = programs_->User();
    if (!user) {
        return "nobody is logged on, whose rights would look at it";
    }
    return RefuseApplicationPath(*user, path);
}

}  // namespace button
}  // namespace libs
