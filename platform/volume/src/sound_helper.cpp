/*
 * Configures the general user helper for sound work and keeps one instance per process, made on
 * first use and reached through an atomic pointer when it is to be stopped.
 */
#include "vorn/volume/sound_helper.h"

#include <atomic>

#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Audio {

namespace {

// Null until Shared has run, so that StopShared need not make a helper only to end it.
std::atomic<SoundHelper*> sharedHelper{nullptr};

UserHelpers::UserHelper::Options SoundOptions(std::vector<std::string> argv,
                                              UserHelpers::UserHelper::OwnerLookup desktopOwner,
                                              std::chrono::milliseconds watchInterval) {
    UserHelpers::UserHelper::Options options;
    options.name = "sound helper";
    options.argv = std::move(argv);
    options.desktopOwner = std::move(desktopOwner);
    options.watchInterval = watchInterval;
    options.watchThread = "SoundUserWatch";
    return options;
}

}  // namespace

SoundHelper& SoundHelper::Shared() {
    static SoundHelper helper({ResidentLibrary::BesideProgram(kSoundHelperName)});
    // Every call stores the same address, so repeated or concurrent calls do no harm.
    sharedHelper = &helper;
    return helper;
}

pid_t SoundHelper::StopShared() {
    SoundHelper* helper = sharedHelper.load();
    // 0 when Shared was never called: there is no process to wait for.
    return helper != nullptr ? helper->Stop() : 0;
}

SoundHelper::SoundHelper(std::vector<std::string> argv, OwnerLookup desktopOwner,
                         std::chrono::milliseconds watchInterval)
    : UserHelper(SoundOptions(std::move(argv), std::move(desktopOwner), watchInterval)) {}

}  // namespace Audio
}  // namespace Vorn
