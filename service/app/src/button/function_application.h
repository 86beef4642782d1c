#pragma once

#include <memory>
#include <string>

#include "button/function_base.h"

namespace libs {
namespace button {

class SessionPrograms;

// Opens the application (or document) that the user configured for a QX1 press. It has no on/off
// state and ignores every action.
class FunctionApplication : public FunctionBase {
public:
    explicit FunctionApplication(std::shared_ptr<SessionPrograms> programs);

    void Activate() override {}
    void Deactivate() override {}
    bool IsActive() override { return false; }
    void OnKeyReceived(HotKeyAction) override {}

    // Starts the program at the path, or opens the file there with the user's preferred program,
    // on the user's desktop. A path that names nothing, or that cannot be started, is told to the
    // user through toastCallback; false then.
    bool StartProcess(const std::string& path);

    // Why a path a client chose for the press cannot be kept (RefuseApplicationPath, looked at
    // with the rights of the user the program would start for); empty when it can. Nobody logged
    // on: only the empty path is kept.
    std::string RefusePath(const std::string& path) const;

private:
    std::shared_ptr<SessionPrograms> programs_;
};

}  // namespace button
}  // namespace libs
