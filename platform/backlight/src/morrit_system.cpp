/*
 * Wraps the sysfs client as a subsystem whose work all happens in Initialize. That step reads the
 * folder setting, builds the client and keeps it only if it found a device. Start, Stop and
 * Uninitialize do nothing, so the client stays in place across them.
 */
#include "vorn/application/log_hook.h"
#include "vorn/backlight/morrit.h"
#include "vorn/config/configuration.h"

namespace Vorn {

const char* const kMorritSystemName = "MorritSystem";

Morrit::Morrit() = default;
Morrit::Morrit(const Morrit&) = default;
Morrit& Morrit::operator=(const Morrit&) = default;
Morrit::~Morrit() = default;

MorritSystem::MorritSystem() = default;
MorritSystem::~MorritSystem() = default;

const char* MorritSystem::Name() const {
    return kMorritSystemName;
}

::Morrit& MorritSystem::GetMorrit() {
    // Needs a successful Initialize first: client_ is null until then.
    return *client_;
}

bool MorritSystem::Initialize(Configuration& configuration) {
    folder_ = configuration.GetString("morrit.backlightdir", "/sys/class/backlight");
    auto client = std::make_shared<::Morrit>(folder_);
    if (!client->HasBacklight()) {
        VORN_HOOK_LOG("Vorn::MorritSystem::Initialize", LogInfo)
            << "no panel backlight under " << folder_;
        return false;
    }
    device_ = client->DevicePath();
    client_ = std::move(client);
    return true;
}

void MorritSystem::Uninitialize() {}

void MorritSystem::Start() {}

void MorritSystem::Stop() {}

}  // namespace Vorn
