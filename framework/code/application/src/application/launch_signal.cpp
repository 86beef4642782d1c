// The launch signal: a named event that other processes can wait on, set while the program runs.
#include "application_log.h"
#include "application_state.h"
#include "vorn/application/application.h"

namespace Vorn {

void Application::PostLaunchSignal() {}

void Application::PostShutdownSignal() {}

}  // namespace Vorn
