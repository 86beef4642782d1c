/*
 * Answers the desktop calls of the skills from plain public fields and notes the arguments in
 * others. A test fills in the answers first, runs a skill and then reads what was noted. The
 * volume, application and screen grab objects hold a reference back to the fake, so their calls
 * end up in the same fields and the fake has to outlive them. Nothing is locked, so calls and
 * checks must not overlap on different threads.
 */
#pragma once

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libs/voice/skill/desktop_actions.h"

namespace libs::voice::skill::testing {

// Records what the skills ask of the desktop and answers as the test sets it up.
class FakeDesktop : public DesktopActions {
public:
    // Key input: the answers of the coming input calls in order (true once they run out).
    std::deque<bool> keyAnswers;
    // One entry per input call, which lets a test tell two calls of one key from one call of two
    // keys.
    std::vector<std::vector<common::utils::KeyInput>> keyCalls;

    bool hasVolume = true;
    // The level a reading gives; empty makes the reading fail. Setting a volume leaves it alone:
    // after a step up from 50 this is still 50 and levelSet is 60.
    std::optional<std::uint8_t> level = 50;
    bool volumeAnswer = true;
    // Empty until a level is set, and noted even when volumeAnswer is false.
    std::optional<std::uint8_t> levelSet;
    std::optional<bool> muteSet;

    bool shutdownAnswer = true;
    int shutdownCalls = 0;
    bool toggleAnswer = true;
    bool searchAnswer = true;
    std::vector<std::string> searches;

    std::set<std::string> apps;
    std::vector<std::string> launched;

    bool whiteboardInFront = true;
    bool closeAnswer = true;
    int restoreCalls = 0;

    // Empty stands for a desktop folder that cannot be found.
    std::optional<std::string> desktopFolder = std::string("/home/user/Desktop");
    bool captureAnswer = true;
    bool clipboardAnswer = true;
    bool saveAnswer = true;
    std::vector<std::string> saved;
    int releaseCalls = 0;

    bool backlightSupported = true;
    bool backlightAnswer = true;
    std::optional<bool> backlightSet;

    bool SendKeyInputs(const std::vector<common::utils::KeyInput>& keys) override {
        // The call is noted before its answer is chosen, so failed input is seen too. With
        // keyAnswers {true, false} the press succeeds, the release fails and a third call succeeds
        // again.
        keyCalls.push_back(keys);
        if (keyAnswers.empty()) {
            return true;
        }
        const bool answer = keyAnswers.front();
        keyAnswers.pop_front();
        return answer;
    }
    std::unique_ptr<VolumeControl> OpenVolume() override {
        // A null result plays the missing audio device; otherwise each call makes a new object
        // over the same fields.
        return hasVolume ? std::make_unique<FakeVolume>(*this) : nullptr;
    }
    bool Shutdown() override {
        ++shutdownCalls;
        return shutdownAnswer;
    }
    bool ToggleDesktop() override { return toggleAnswer; }
    bool WebSearch(const std::string& keyword) override {
        searches.push_back(keyword);
        return searchAnswer;
    }
    std::unique_ptr<AppCatalog> LoadApps() override { return std::make_unique<FakeApps>(*this); }
    bool IsForegroundProcess(const std::string& imageName) override {
        return whiteboardInFront && imageName == "ZintuNote.exe";
    }
    bool CloseForegroundWindow() override { return closeAnswer; }
    bool RestoreMinimizedWindows() override {
        ++restoreCalls;
        return true;
    }
    std::optional<std::string> DesktopFolder() override { return desktopFolder; }
    std::unique_ptr<ScreenGrab> NewScreenGrab() override {
        return std::make_unique<FakeGrab>(*this);
    }
    bool IsBacklightSupported() override { return backlightSupported; }
    bool SetBacklight(bool on) override {
        // Noted whatever the answer, so a test can see a failed attempt.
        backlightSet = on;
        return backlightAnswer;
    }

private:
    struct FakeVolume : VolumeControl {
        explicit FakeVolume(FakeDesktop& d) : desktop(d) {}
        std::optional<std::uint8_t> GetVolume() override { return desktop.level; }
        bool SetVolume(std::uint8_t newLevel) override {
            desktop.levelSet = newLevel;
            return desktop.volumeAnswer;
        }
        bool SetMute(bool muted) override {
            desktop.muteSet = muted;
            return desktop.volumeAnswer;
        }
        FakeDesktop& desktop;
    };
    struct FakeApps : AppCatalog {
        explicit FakeApps(FakeDesktop& d) : desktop(d) {}
        bool Contains(const std::string& name) const override {
            return desktop.apps.count(name) != 0;
        }
        // Launch does not look the name up in apps, so a skill that skips Contains shows up by an
        // unknown name in launched.
        bool Launch(const std::string& name) const override {
            desktop.launched.push_back(name);
            return true;
        }
        FakeDesktop& desktop;
    };
    struct FakeGrab : ScreenGrab {
        explicit FakeGrab(FakeDesktop& d) : desktop(d) {}
        bool Capture() override { return desktop.captureAnswer; }
        bool CopyToClipboard() override { return desktop.clipboardAnswer; }
        bool SaveAsPng(const std::string& path) override {
            desktop.saved.push_back(path);
            return desktop.saveAnswer;
        }
        // Counts explicit calls; a grab destroyed without Release leaves the count as it was.
        void Release() override { ++desktop.releaseCalls; }
        FakeDesktop& desktop;
    };
};

}  // namespace libs::voice::skill::testing
