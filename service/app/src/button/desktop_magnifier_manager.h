#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "button/magnifier_window_monitor.h"

namespace libs {
namespace button {

class SessionPrograms;
namespace plugin_manager {
class PluginManager;
}

namespace function {

// Starts and ends the magnifier plug-in "DesktopMagnifier" (with "--light" for the spotlight) and
// reports, through its callback, the outcome and the plug-in's window once it is shown.
class DesktopMagnifierManager : private MagnifierWindowMonitor::Callback {
public:
    class Callback {
    public:
        virtual void OnMagnifierResult(bool success, std::string_view message, std::string toast,
                                       bool stopped) = 0;
        virtual void OnMagnifierWindowShown(unsigned long window) = 0;
        virtual ~Callback() = default;
    };

    DesktopMagnifierManager(Callback& callback, std::shared_ptr<SessionPrograms> programs);
    // Stops looking for the plug-in's window and disables the magnifier, which ends a running
    // plug-in: the function goes when the service ends.
    ~DesktopMagnifierManager() override;

    void SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins);
    // Enabling ends a running plug-in (so one runs at most) and starts it anew in the asked mode;
    // disabling ends it. Ended are the process this manager started and every other process of
    // the plug-in's program that runs as the session's user (one left by an earlier run of the
    // service); the program of that name in another folder, or another account's, is left.
    void EnableDesktopMagnifier(bool enable, bool spotlight);

    MagnifierWindowMonitor& Monitor() { return monitor_; }

private:
    void OnWindowFound(bool found, unsigned long window) override;
    // Ends the plug-in this manager started and, for a non-empty path, the other processes of
    // that program that run as the session's user. Called with mutex_ held.
    void KillProcess(const std::string& path);

    Callback& callback_;
    std::shared_ptr<SessionPrograms> programs_;
    std::shared_ptr<plugin_manager::PluginManager> plugins_;
    std::mutex mutex_;
    pid_t plugin_ = 0;
    MagnifierWindowMonitor monitor_;
};

}  // namespace function
}  // namespace button
}  // namespace libs
