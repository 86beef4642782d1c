/*
 * Looks the name up anew on each call; the caller's fallback also serves when the application
 * exists but has no configuration yet.
 */
#include "subsystem/event_source.h"

#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"

namespace Vorn {

std::string ApplicationEventSource(const std::string& fallback) {
    ApplicationBase* application = GetGlobalApplication();
    if (application != nullptr && application->GetConfiguration() != nullptr) {
        return application->GetConfiguration()->GetString("application.basename", fallback);
    }
    return fallback;
}

}  // namespace Vorn
