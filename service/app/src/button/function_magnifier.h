#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "button/desktop_magnifier_manager.h"
#include "button/function_base.h"

namespace Vorn {
class Configuration;
}

namespace libs {
namespace button {

// The magnifier (index 1) and the spotlight (index 2) of the QX2 pen's function key: one plug-in,
// "DesktopMagnifier", started plainly or with "--light". Once its window shows, it is brought to
// the front and pressed at its centre.
class FunctionMagnifier : public FunctionBase, public function::DesktopMagnifierManager::Callback {
public:
    FunctionMagnifier(std::shared_ptr<Vorn::Configuration> settings,
                      std::shared_ptr<SessionPrograms> programs);
    ~FunctionMagnifier() override;

    void SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins);
    function::DesktopMagnifierManager& Manager() { return *manager_; }

    void Activate() override;
    void Deactivate() override;
    bool IsActive() override;
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    // 0 magnifier, 1 spotlight.
    uint8_t Mode() const { return mode_; }
    void OnKeyReceived(HotKeyAction action) override;
    // Switches the magnifier or spotlight off as the off key does, whether selected or not;
    // nothing when it is off. For a pen that went away.
    void SwitchOff();

    std::atomic<bool> entryEnabled{false};
    std::function<void()> openNoticeCallback;
    std::function<void(int, bool)> stateChangedCallback;
    std::function<void(int)> functionSwitchedCallback;

private:
    void OnMagnifierResult(bool success, std::string_view message, std::string toast,
                           bool stopped) override;
    void OnMagnifierWindowShown(unsigned long window) override;
    void NextFunction();
    // The on or off key's work, callback included; the caller holds switchMutex_.
    void Switch(bool on);
    int Index() const { return mode_ + 1; }

    std::shared_ptr<Vorn::Configuration> settings_;
    std::atomic<uint8_t> mode_{0};
    std::atomic<bool> selected_{false};
    std::unique_ptr<function::DesktopMagnifierManager> manager_;
    // One switch at a time: the hot keys and a pen that went away come from different threads.
    std::mutex switchMutex_;
};

}  // namespace button
}  // namespace libs
