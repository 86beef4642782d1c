/*
 * Connects the skills' abstract desktop interfaces to the utility functions that act on the real
 * session. SessionDesktop forwards single actions directly and hands out a separate object where
 * an action has several steps or state: the volume, the application list and the screen grab.
 * Those objects are owned by the caller and do not refer back to the desktop object, so they may
 * outlive it. Failures come back as false, null or an empty optional, just as the utilities report
 * them.
 */
#include "libs/common/utils/backlight.h"
#include "libs/common/utils/foreground_process.h"
#include "libs/common/utils/screen_capture.h"
#include "libs/common/utils/session.h"
#include "libs/common/utils/session_folders.h"
#include "libs/common/utils/shutdown.h"
#include "libs/common/utils/start_menu_apps.h"
#include "libs/common/utils/volume.h"
#include "libs/common/utils/web_search.h"
#include "libs/common/utils/window_operations.h"
#include "libs/voice/skill/desktop_actions.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

namespace utils = common::utils;

// Its methods use the volume without a check, so it must be built with a non-null one; OpenVolume
// sees to that.
class SessionVolume : public VolumeControl {
public:
    explicit SessionVolume(std::shared_ptr<utils::Volume> volume) : volume_(std::move(volume)) {}
    std::optional<std::uint8_t> GetVolume() override { return volume_->GetVolume(); }
    bool SetVolume(std::uint8_t level) override { return volume_->SetVolume(level); }
    bool SetMute(bool muted) override { return volume_->SetMute(muted); }

private:
    std::shared_ptr<utils::Volume> volume_;
};

// Holds its own application list, so each catalog from LoadApps starts from a newly constructed
// one.
class SessionApps : public AppCatalog {
public:
    bool Contains(const std::string& name) const override { return apps_.Contains(name); }
    bool Launch(const std::string& name) const override { return apps_.Launch(name); }

private:
    utils::StartMenuApps apps_;
};

// The steps work on one shared capture object, so the copy, the save and the release must go to
// the same grab that did the capture.
class SessionScreenGrab : public ScreenGrab {
public:
    bool Capture() override { return capture_.Capture(); }
    bool CopyToClipboard() override { return capture_.CopyToClipboard(); }
    bool SaveAsPng(const std::string& path) override { return capture_.SaveAsPng(path); }
    void Release() override { capture_.Release(); }

private:
    utils::ScreenCapture capture_;
};

class SessionDesktop : public DesktopActions {
public:
    bool SendKeyInputs(const std::vector<utils::KeyInput>& keys) override {
        return utils::SendKeyInputs(keys);
    }
    std::unique_ptr<VolumeControl> OpenVolume() override {
        auto volume = utils::Volume::Create();
        // Null tells the caller that the volume could not be opened; a wrapper around nothing
        // would fail later, at its first use.
        if (!volume) {
            return nullptr;
        }
        return std::make_unique<SessionVolume>(std::move(volume));
    }
    // A normal power-off request: programs holding the power-off back are asked, never
    // overridden, so no unsaved work is thrown away.
    bool Shutdown() override { return utils::Shutdown(false); }
    bool ToggleDesktop() override { return utils::DesktopWindowManager::ToggleDesktop(); }
    bool WebSearch(const std::string& keyword) override { return utils::WebSearch(keyword); }
    std::unique_ptr<AppCatalog> LoadApps() override { return std::make_unique<SessionApps>(); }
    bool IsForegroundProcess(const std::string& imageName) override {
        return utils::IsForegroundProcess(imageName);
    }
    bool CloseForegroundWindow() override { return utils::CloseForegroundWindow(); }
    bool RestoreMinimizedWindows() override { return utils::RestoreMinimizedWindows(); }
    std::optional<std::string> DesktopFolder() override {
        // The folder belongs to the user of the current session, so it is looked up anew on each
        // call and follows a change of user. Without a user there is no folder to name.
        const auto user = utils::CurrentSessionUser();
        if (!user) {
            return std::nullopt;
        }
        return utils::DesktopFolder(*user);
    }
    std::unique_ptr<ScreenGrab> NewScreenGrab() override {
        return std::make_unique<SessionScreenGrab>();
    }
    bool IsBacklightSupported() override { return utils::IsBacklightSupported(); }
    bool SetBacklight(bool on) override { return utils::SetBacklight(on); }
};

}  // namespace

// The object has no data members, so skills sharing one share no state through it; each call makes
// a new one.
std::shared_ptr<DesktopActions> SessionDesktopActions() {
    return std::make_shared<SessionDesktop>();
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
