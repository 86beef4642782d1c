#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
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

    // Why a path that the account `sender` chose for the press cannot be kept; empty when it can.
    // A request is carried out for the account that sent it: a sender other than root and this
    // program's own account must be the desktop's user (the one the program would start for),
    // before and after the path is looked at (RefuseApplicationPath) with that user's rights, or
    // whatever it sends is refused; it never has the path looked at with the rights of a user
    // who took the desktop over meanwhile. Root, this program's account or no known sender choose
    // for the desktop's user, who may not change while the path is looked at either. Nobody
    // logged on: only the empty path is kept.
    std::string RefusePath(const std::string& path,
                           std::optional<uid_t> sender = std::nullopt) const;
    // Whom a program would start for now, without reading the session's environment; nothing
    // when nobody is logged on.
    std::optional<uid_t> DesktopUser() const;

private:
    std::shared_ptr<SessionPrograms> programs_;
};

}  // namespace button
}  // namespace libs
