#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hot_key_callbacks.h"
#include "vorn/user_helper/user_helper.h"

namespace Vorn {

// Global hot keys on the desktop of the desktop's user. This program speaks to no display: the
// desktop helper grabs the chords in its hot keys' role (vorn_desktop_helper --hot-keys), running
// as the desktop's user, and tells each press. A UserHelper keeps one running for whoever has the
// desktop ("HotKeyUserWatch" watches whose it is): each new one is given the chords first, and a
// running one is given the new set at each registration. The presses are read on "HotKeyEvents"
// and their callbacks run in order on "HotKeyListener" (HotKeyCallbacks).
//
// A press belongs to the account whose helper told it: when its callback's turn comes (it may
// wait behind one that a stalled display holds up), it runs only if the desktop is still that
// account's, so that nothing the last user pressed is carried out for the next.
class HotKeyHelper {
public:
    // How many presses may wait for their callbacks; more are dropped (logged).
    static constexpr std::size_t kMostWaitingPresses = 16;
    // How long a registration waits for the running helper to take the new set.
    static constexpr std::chrono::seconds kSetWait{2};

    HotKeyHelper();
    // Stop.
    ~HotKeyHelper();
    HotKeyHelper(const HotKeyHelper&) = delete;
    HotKeyHelper& operator=(const HotKeyHelper&) = delete;

    // Registers the chord: modifier bits Alt 1, Control 2, Shift 4, Windows key 8, and a virtual
    // key code (vorn/desktop/virtual_keys.h). It is grabbed on the desktop from then on, as soon
    // as and whenever one lets it (a chord another program holds is logged then); nothing waits
    // for a desktop here. False (logged) for modifiers or a key no desktop has a meaning for, a
    // chord registered already, more than kMostHotKeys, and once the hot keys stop.
    bool Register(std::uint32_t modifiers, std::uint32_t virtualKey,
                  std::function<void()> callback);

    // Ends the helper and the threads: the callbacks' once the callback that runs (if one does)
    // has returned. Not to be called from a callback.
    void Stop();

private:
    struct Chord {
        std::uint64_t id = 0;
        std::uint32_t modifiers = 0;
        std::uint32_t virtualKey = 0;
        std::function<void()> callback;
    };

    // The SetHotKeys request of the chords registered so far.
    std::string ChordsRequest();
    void SendChords();
    void OnEvent(const UserHelpers::UserHelper::Event& event);
    void OnPress(uid_t user, const std::string& fields);
    // Runs the callback of a press the helper of `user` told, when the desktop is still theirs.
    void RunForItsDesktop(uid_t user, const std::function<void()>& callback);

    std::mutex mutex_;
    std::vector<Chord> chords_;
    bool following_ = false;
    bool stopping_ = false;
    bool dropsLogged_ = false;  // since the last press that was queued
    std::mutex sendMutex_;      // one set sent at a time, the newest last
    HotKeyCallbacks callbacks_{kMostWaitingPresses};
    std::unique_ptr<UserHelpers::UserHelper> helper_;  // made last, ended first
};

}  // namespace Vorn
