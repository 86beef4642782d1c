/*
 * Runs the magnifier plug-in as a separate process and reports on it through the callback. Each
 * request looks the plug-in up afresh, stops the window monitor and ends what runs; enabling then
 * starts a new process and has the monitor look for its window. The mutex covers the remembered
 * pid while processes are ended and started.
 */
#include "button/desktop_magnifier_manager.h"

#include "button/button_log.h"
#include "button/plugin_manager.h"
#include "button/session_programs.h"

namespace libs {
namespace button {
namespace function {

namespace {

constexpr const char* kNotInstalled = "未找到放大镜插件, 请重新安装VellixAssistant";

}  // namespace

DesktopMagnifierManager::DesktopMagnifierManager(Callback& callback,
                                                 std::shared_ptr<SessionPrograms> programs)
    : callback_(callback),
      programs_(std::move(programs)),
      monitor_(*this, [this](pid_t pid) { return programs_->IsRunning(pid); }) {}

DesktopMagnifierManager::~DesktopMagnifierManager() {
    // Stopped here too, since the disabling call returns before its own Stop when the table has no
    // such plug-in.
    monitor_.Stop();
    EnableDesktopMagnifier(false, false);
}

void DesktopMagnifierManager::SetPluginManager(
    std::shared_ptr<plugin_manager::PluginManager> plugins) {
    plugins_ = std::move(plugins);
}

void DesktopMagnifierManager::EnableDesktopMagnifier(bool enable, bool spotlight) {
    // Without a plug-in manager the table is empty, so enabling reports a missing plug-in and
    // disabling does nothing.
    const auto table = plugins_ ? plugins_->GetPlugins() : std::map<std::string, PluginInfo>{};
    const auto found = table.find("DesktopMagnifier");
    if (found == table.end()) {
        if (enable) {
            callback_.OnMagnifierResult(false, "Magnifier is not exists.", kNotInstalled, false);
        }
        return;
    }
    const PluginInfo& plugin = found->second;
    const bool exists = plugin.IsExists();
    BUTTON_LOG(1) << "Desktop Magnifier detail : \nName : " << plugin.Name
                  << "\nPath : " << plugin.Path << "\nVersion : " << plugin.Version
                  << "\nIsExists : " << (exists ? "true" : "false") << "\n";
    // Handled before the exists check, so a running plug-in can be ended even when its file is
    // gone.
    if (!enable) {
        monitor_.Stop();
        std::lock_guard<std::mutex> lock(mutex_);
        KillProcess(plugin.Path.string());
        callback_.OnMagnifierResult(true, "Kill magnifier process.", "", true);
        return;
    }
    if (!exists) {
        callback_.OnMagnifierResult(false, "Magnifier is not exists.", kNotInstalled, false);
        return;
    }
    monitor_.Stop();
    pid_t started = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        KillProcess(plugin.Path.string());
        std::vector<std::string> argv = {plugin.Path.string()};
        if (spotlight) {
            argv.push_back("--light");
        }
        // The local copy lets the code below use the pid after the lock is released.
        started = plugin_ = programs_->Start(argv);
    }
    if (started == 0) {
        callback_.OnMagnifierResult(false, "Launch magnifier failed.",
                                    spotlight ? "(启用聚光灯异常)" : "(启用放大镜异常)", false);
        return;  // nothing to wait for
    }
    // Reported before the monitor starts, so the result comes ahead of this start's window.
    callback_.OnMagnifierResult(true, "", "", false);
    monitor_.Start(started);
}

void DesktopMagnifierManager::KillProcess(const std::string& path) {
    const bool startedHereEnded = plugin_ != 0 && programs_->Kill(plugin_);
    const int othersEnded = path.empty() ? 0 : programs_->KillRunning(path);
    if (plugin_ != 0 && !startedHereEnded && othersEnded == 0) {
        BUTTON_LOG(1) << "the magnifier (" << plugin_ << ") had ended already";
    }
    // Cleared whatever the outcome, so a later call cannot hit another process that was given the
    // same pid.
    plugin_ = 0;
}

void DesktopMagnifierManager::OnWindowFound(bool found, unsigned long window) {
    if (found) {
        callback_.OnMagnifierWindowShown(window);
    }
}

}  // namespace function
}  // namespace button
}  // namespace libs
