#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/utils/key_input.h"

namespace libs {
namespace voice {
namespace skill {

// The master volume of the default sound output, in whole percent.
class VolumeControl {
public:
    virtual ~VolumeControl() = default;
    // Nothing when the level cannot be read.
    virtual std::optional<std::uint8_t> GetVolume() = 0;
    virtual bool SetVolume(std::uint8_t level) = 0;
    virtual bool SetMute(bool muted) = 0;
};

// The applications that can be launched by name, as found when it was made.
class AppCatalog {
public:
    virtual ~AppCatalog() = default;
    virtual bool Contains(const std::string& name) const = 0;
    virtual bool Launch(const std::string& name) const = 0;
};

// One screenshot: taken, offered on the clipboard, saved.
class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    virtual bool Capture() = 0;
    virtual bool CopyToClipboard() = 0;
    virtual bool SaveAsPng(const std::string& path) = 0;
    virtual void Release() = 0;
};

// The desktop operations the skills carry out, behind one interface so that a test can watch
// them instead of acting on a real desktop.
class DesktopActions {
public:
    virtual ~DesktopActions() = default;

    // One input call: the events in order; true when every event was taken.
    virtual bool SendKeyInputs(const std::vector<common::utils::KeyInput>& keys) = 0;
    // Empty when there is no sound output to control.
    virtual std::unique_ptr<VolumeControl> OpenVolume() = 0;
    // Asks for the machine to be powered off; true when the request was taken.
    virtual bool Shutdown() = 0;
    virtual bool ToggleDesktop() = 0;
    virtual bool WebSearch(const std::string& keyword) = 0;
    // Reads the applications now.
    virtual std::unique_ptr<AppCatalog> LoadApps() = 0;
    virtual bool IsForegroundProcess(const std::string& imageName) = 0;
    virtual bool CloseForegroundWindow() = 0;
    virtual bool RestoreMinimizedWindows() = 0;
    // The session user's Desktop folder; nothing when nobody is logged on.
    virtual std::optional<std::string> DesktopFolder() = 0;
    virtual std::unique_ptr<ScreenGrab> NewScreenGrab() = 0;
    virtual bool IsBacklightSupported() = 0;
    virtual bool SetBacklight(bool on) = 0;
};

// The operations on the session's desktop (libs::common::utils).
std::shared_ptr<DesktopActions> SessionDesktopActions();

}  // namespace skill
}  // namespace voice
}  // namespace libs
