/*
 * Keeps a brush (colour and thickness) and runs an external drawing plug-in that gets the brush as
 * command-line arguments. The plug-in is looked up anew for each start, stop or check;
 * pluginMutex_ then covers the look at the processes and the start or kill that follows. A plug-in
 * that already runs gets no new arguments: a colour press changes the stored index and arms a
 * timer, whose task types a key chord. SetBrush and its two wrappers only store and save.
 */
#include "button/function_annotation.h"

#include <array>
#include <utility>
#include <vector>

#include "button/button_log.h"
#include "button/function_settings.h"
#include "button/plugin_manager.h"
#include "button/session_programs.h"
#include "vorn/desktop/input.h"
#include "vorn/thread/relative_timer.h"

namespace libs {
namespace button {

namespace {

// ANNOTATION.COLOR holds an index into this table, so a new order would change the colour of
// brushes already saved. The default index 3 is "#306ED9", the same text GetColorString falls back
// to.
const std::array<const char*, FunctionAnnotation::kColorCount> kColors = {
    "#FF1200", "#FF8B00", "#331EB5", "#306ED9", "#306C01", "#66D552", "#FFFFFF", "#000000"};
const std::array<uint8_t, FunctionAnnotation::kThicknessCount> kThicknesses = {2, 4, 8};

constexpr const char* kColorKey = "ANNOTATION.COLOR";
constexpr const char* kBrushKey = "ANNOTATION.BRUSH";
constexpr const char* kNotInstalled = "未安装批注插件，请重新安装VellixAssistant";

// SetBrush stores indexes unchecked, so the range is checked here: index 1 gives 4, while 3 or
// more gives 2.
uint8_t ThicknessOf(uint8_t index) {
    return index < kThicknesses.size() ? kThicknesses[index] : 2;
}

}  // namespace

FunctionAnnotation::FunctionAnnotation(std::shared_ptr<Vorn::Configuration> settings,
                                       std::shared_ptr<SessionPrograms> programs)
    : settings_(std::move(settings)),
      programs_(std::move(programs)),
      color_(static_cast<uint16_t>(ReadSetting(settings_, kColorKey, 3))),
      thickness_(static_cast<uint8_t>(ReadSetting(settings_, kBrushKey, 1))),
      chordTimer_(std::make_unique<Vorn::RelativeTimer>()) {
    chordTimer_->SetName("switch-color");
}

FunctionAnnotation::~FunctionAnnotation() {
    // The timer's task holds a bare `this`, so the timer is stopped before the members go.
    chordTimer_->Stop();
}

void FunctionAnnotation::SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins) {
    plugins_ = std::move(plugins);
}

void FunctionAnnotation::SetColorChordDelay(std::chrono::milliseconds delay) {
    chordDelay_ = delay;
}

std::optional<PluginInfo> FunctionAnnotation::FindPlugin() const {
    if (!plugins_) {
        return std::nullopt;
    }
    const auto table = plugins_->GetPlugins();
    const auto found = table.find("DesktopAnnotation");
    return found == table.end() ? std::nullopt : std::make_optional(found->second);
}

// The remembered process id still answers when the plug-in has left the table; the search by path
// finds a process this object did not start.
bool FunctionAnnotation::PluginRuns(const std::optional<PluginInfo>& plugin) {
    return programs_->IsRunning(plugin_) ||
           (plugin && !programs_->FindRunning(plugin->Path.string()).empty());
}

void FunctionAnnotation::Activate() {
    const auto plugin = FindPlugin();
    if (!plugin) {
        if (toastCallback) {
            toastCallback(kNotInstalled);
        }
        BUTTON_LOG(2) << "registry empty, annotation not installed";
        return;
    }
    BUTTON_LOG(1) << "Desktop Annotation detail : \nName : " << plugin->Name
                  << "\nPath : " << plugin->Path << "\nVersion : " << plugin->Version
                  << "\nIsExists L " << (plugin->IsExists() ? "true" : "false") << "\n";
    if (!plugin->IsExists()) {
        if (toastCallback) {
            toastCallback(kNotInstalled);
        }
        return;
    }
    // Check and start happen under one lock: two threads that both found no running plug-in would
    // otherwise each start one.
    std::lock_guard<std::mutex> lock(pluginMutex_);
    if (PluginRuns(plugin)) {
        BUTTON_LOG(1) << "annotation already runs";
        active_ = true;
        return;
    }
    // With the default indexes 3 and 1 the plug-in is started with "--color #306ED9 --thickness
    // 4".
    plugin_ = programs_->Start({plugin->Path.string(), "--color", GetColorString(color_),
                                "--thickness", std::to_string(ThicknessOf(thickness_))});
    if (plugin_ == 0) {
        if (toastCallback) {
            toastCallback("批注插件异常,请重启电脑后重试");
        }
        BUTTON_LOG(2) << "start annotation error, please reinstall it";
        return;
    }
    BUTTON_LOG(1) << "start annotation";
    active_ = true;
}

void FunctionAnnotation::Deactivate() {
    const auto plugin = FindPlugin();
    std::lock_guard<std::mutex> lock(pluginMutex_);
    bool ended = programs_->Kill(plugin_);
    if (plugin) {
        // KillRunning stands left of the || so that it is called even when the first kill worked;
        // the other way round, further processes of the plug-in would be left running.
        ended = programs_->KillRunning(plugin->Path.string()) > 0 || ended;
    }
    if (!ended) {
        return;
    }
    plugin_ = 0;
    BUTTON_LOG(1) << "stop annotation";
    active_ = false;
}

// Answers from the running processes and not from active_, which would miss a plug-in that ended
// by itself.
bool FunctionAnnotation::IsActive() {
    const auto plugin = FindPlugin();
    std::lock_guard<std::mutex> lock(pluginMutex_);
    return PluginRuns(plugin);
}

void FunctionAnnotation::OnKeyReceived(HotKeyAction action) {
    if (action == HotKeyAction::ToggleAnnotation) {
        // IsActive has given pluginMutex_ back by the time it returns; the mutex is not recursive,
        // and both calls below take it again.
        if (IsActive()) {
            Deactivate();
        } else {
            Activate();
        }
    } else if (action == HotKeyAction::SwitchColor) {
        NextColor();
    }
}

void FunctionAnnotation::NextColor() {
    // The mask wraps the index: 6 goes to 7, and 7 to 0. It also brings a stored index outside the
    // table back into it (12 gives 5), and it works only while kColorCount is 8.
    const uint16_t color = static_cast<uint16_t>((color_ + 1) & 7);
    color_ = color;
    BUTTON_LOG(1) << "change brush color to " << GetColorString(color);
    if (brushChangedCallback) {
        brushChangedCallback();
        WriteSetting(settings_, kColorKey, color);
    }
    // Presses within the delay send one chord, after the last of them.
    chordTimer_->ReplaceTimer(
        "switch-color", [this] { EmitHotKeyToAnnotationProcess(); }, chordDelay_, true, false);
}

void FunctionAnnotation::EmitHotKeyToAnnotationProcess() {
    // The plug-in may have ended during the delay, and the chord would then be typed with no
    // plug-in there to take it.
    if (!IsActive()) {
        BUTTON_LOG(1) << "annotation does not run; the colour chord is not sent";
        return;
    }
    // Ctrl, Alt, Shift and 9 go down in this order, then each is released (true), so that no
    // modifier stays held on the desktop.
    const std::size_t sent = Vorn::Desktop::SendKeys({{0x11, false},
                                                      {0x12, false},
                                                      {0x10, false},
                                                      {0x39, false},
                                                      {0x11, true},
                                                      {0x12, true},
                                                      {0x10, true},
                                                      {0x39, true}});
    if (sent < 8) {
        BUTTON_LOG(2) << "SendInput failed: the colour chord could not be typed";
    }
}

void FunctionAnnotation::SetColor(int color) {
    SetBrush(color, std::nullopt);
}

void FunctionAnnotation::SetThickness(int thickness) {
    SetBrush(std::nullopt, thickness);
}

// The value saved is read back after narrowing, so that memory and store agree: a thickness of 257
// is kept and saved as 1. With neither value given the list stays empty and WriteSettings writes
// nothing.
void FunctionAnnotation::SetBrush(std::optional<int> color, std::optional<int> thickness) {
    std::vector<std::pair<std::string, int>> saved;
    if (color) {
        color_ = static_cast<uint16_t>(*color);
        saved.emplace_back(kColorKey, color_);
    }
    if (thickness) {
        thickness_ = static_cast<uint8_t>(*thickness);
        saved.emplace_back(kBrushKey, thickness_);
    }
    WriteSettings(settings_, saved);
}

uint16_t FunctionAnnotation::GetColor() const {
    return color_;
}

uint8_t FunctionAnnotation::GetThickness() const {
    return thickness_;
}

std::string FunctionAnnotation::GetColorString(uint16_t color) {
    return color < kColors.size() ? kColors[color] : "#306ED9";
}

}  // namespace button
}  // namespace libs
