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
    // Ends the plug-in this manager started.
    ~DesktopMagnifierManager() override;

    void SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins);
    // Enabling ends a plug-in started before (so one runs at most) and starts it anew in the
    // asked mode; disabling ends the one this manager started, no other process.
    void EnableDesktopMagnifier(bool enable, bool spotlight);

    MagnifierWindowMonitor& Monitor() { return monitor_; }

private:
    void OnWindowFound(bool found, unsigned long window) override;
    void KillProcess();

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
