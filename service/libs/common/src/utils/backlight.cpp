/*
 * Reads and switches the backlight through the client held by a subsystem of the global
 * application. The overloads without a subsystem look it up and pass it to those that take one,
 * where a missing application or subsystem ends as false.
 */
#include "libs/common/utils/backlight.h"

#include "vorn/application/application_base.h"
#include "vorn/application/global_application.h"
#include "vorn/backlight/morrit.h"

namespace libs::common::utils {

namespace {

std::shared_ptr<Vorn::Subsystem> BacklightSubsystem() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    return application ? application->FindSubsystem(Vorn::kMorritSystemName) : nullptr;
}

::Morrit* Client(const std::shared_ptr<Vorn::Subsystem>& subsystem) {
    // The cast gives null both for a null subsystem and for one of another type.
    auto* morrit = dynamic_cast<Vorn::Morrit*>(subsystem.get());
    return morrit ? &morrit->GetMorrit() : nullptr;
}

}  // namespace

bool IsBacklightSupported() {
    return IsBacklightSupported(BacklightSubsystem());
}

bool SetBacklight(bool on) {
    return SetBacklight(on, BacklightSubsystem());
}

bool IsBacklightSupported(const std::shared_ptr<Vorn::Subsystem>& subsystem) {
    ::Morrit* client = Client(subsystem);
    bool state = false;
    return client && client->GetBackLightState(state) == 0;
}

bool SetBacklight(bool on, const std::shared_ptr<Vorn::Subsystem>& subsystem) {
    ::Morrit* client = Client(subsystem);
    bool state = false;
    if (!client || client->GetBackLightState(state) != 0) {
        return false;
    }
    // A light already in the wanted state counts as success without a second call.
    return state == on || client->SetBackLightState(on) == 0;
}

}  // namespace libs::common::utils
