#pragma once

#include "vorn/application/application_base.h"

namespace Vorn {

namespace Component {
class Apm;
}

// The process-wide application: set by the application at the end of its set-up, cleared at the
// start of its destruction. Null outside that time. Readable from any thread.
void SetGlobalApplication(ApplicationBase* application);
ApplicationBase* GetGlobalApplication();

// Shutdown of the global application; nothing when there is none.
void ShutdownGlobalApplication();
// Whether the global application is a Vorn::Application that is stopping (Application::
// IsStopping); false when there is none.
bool GlobalApplicationStopping();

// Whether the global application has a subsystem named "ApmSystem".
bool HasApmSystem();
// That subsystem as the crash-report component; null when it is missing or is no such component.
// Valid while the application's managers hold the subsystem.
Component::Apm* GetApm();

}  // namespace Vorn
