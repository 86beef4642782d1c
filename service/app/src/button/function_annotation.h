#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "button/function_base.h"
#include "button/plugin_info.h"

namespace Vorn {
class Configuration;
class RelativeTimer;
}  // namespace Vorn

namespace libs {
namespace button {

class SessionPrograms;
namespace plugin_manager {
class PluginManager;
}

// Lets the pen draw on the screen: starts the annotation plug-in "DesktopAnnotation" with the
// current brush, ends it, and cycles the brush colour (the running plug-in is told through the
// chord Ctrl+Alt+Shift+9). Colour and thickness are kept in ANNOTATION.COLOR and ANNOTATION.BRUSH.
class FunctionAnnotation : public FunctionBase {
public:
    // Reads the saved brush from `settings` (null: defaults, nothing saved).
    FunctionAnnotation(std::shared_ptr<Vorn::Configuration> settings,
                       std::shared_ptr<SessionPrograms> programs);
    ~FunctionAnnotation() override;

    void SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins);
    // How long colour presses are gathered before the chord goes out; 100 ms by default.
    void SetColorChordDelay(std::chrono::milliseconds delay);

    // Starts the plug-in with the current brush, unless it runs already (started by this function
    // or by an earlier run of the service).
    void Activate() override;
    // Ends the plug-in: the process this function started and every other process of the
    // plug-in's program that runs as the session's user. A program of that name in another
    // folder, or another account's, is left.
    void Deactivate() override;
    // Whether the plug-in runs (as Deactivate finds it).
    bool IsActive() override;
    // SwitchColor: next colour; ToggleAnnotation: start or stop the plug-in.
    void OnKeyReceived(HotKeyAction action) override;

    // How many colours and thicknesses the plug-in knows (indexes from 0).
    static constexpr int kColorCount = 8;
    static constexpr int kThicknessCount = 3;

    // Store the low bits, unchecked, and save them; the running plug-in keeps its brush.
    void SetColor(int color);
    void SetThickness(int thickness);
    // Both at once (either may be left as it is), saved in one write: a brush is never stored
    // half changed.
    void SetBrush(std::optional<int> color, std::optional<int> thickness);
    uint16_t GetColor() const;
    uint8_t GetThickness() const;
    // The colour text of an index, "#306ED9" for an index outside the table.
    static std::string GetColorString(uint16_t color);

    // Raised after a colour press changed the colour.
    std::function<void()> brushChangedCallback;

private:
    // The plug-in "DesktopAnnotation" of the plug-in table; nothing when it is not there.
    std::optional<PluginInfo> FindPlugin() const;
    // Whether the process this function started, or another of the plug-in's program run as the
    // session's user, runs. Called with pluginMutex_ held.
    bool PluginRuns(const std::optional<PluginInfo>& plugin);
    void NextColor();
    void EmitHotKeyToAnnotationProcess();

    std::shared_ptr<Vorn::Configuration> settings_;
    std::shared_ptr<SessionPrograms> programs_;
    std::shared_ptr<plugin_manager::PluginManager> plugins_;
    std::atomic<uint16_t> color_;
    std::atomic<uint8_t> thickness_;
    std::mutex pluginMutex_;  // the hot-key, pen and timer threads ask about the plug-in
    pid_t plugin_ = 0;
    std::chrono::milliseconds chordDelay_{100};
    std::unique_ptr<Vorn::RelativeTimer> chordTimer_;
};

}  // namespace button
}  // namespace libs
