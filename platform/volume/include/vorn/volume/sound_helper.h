#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "vorn/user_helper/user_helper.h"

namespace Vorn {
namespace Audio {

// The sound helper's file name, in the program's folder.
constexpr const char* kSoundHelperName = "vorn_sound_helper";

// The sound work of a program that runs as root for the desktop's user (the volume, the spoken
// replies' stream, the device probe, whether the user's sound server answers) is done by a small
// program of ours, the sound helper, running as that user: the sound libraries then find the
// user's server and cookie themselves, as the user, and this program loads none of them. It is
// started for the first sound request of a user and watched while it runs ("SoundUserWatch"), as
// UserHelpers::UserHelper describes; the requests are in sound_requests.h.
class SoundHelper : public UserHelpers::UserHelper {
public:
    // How often the desktop's user is looked at while a helper runs.
    static constexpr std::chrono::seconds kDesktopUserWatchInterval{1};

    // The process's helper, the program kSoundHelperName beside this one.
    static SoundHelper& Shared();
    // Ends the process's helper, when one was made; as Stop.
    static pid_t StopShared();

    // A helper running `argv` (argv[0] by its full path), ended when `desktopOwner` (by default
    // Processes::CurrentDesktopOwner) names another account or session than its own.
    explicit SoundHelper(std::vector<std::string> argv, OwnerLookup desktopOwner = {},
                         std::chrono::milliseconds watchInterval = kDesktopUserWatchInterval);
};

}  // namespace Audio
}  // namespace Vorn
