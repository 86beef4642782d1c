// The launch signal: a named event that other processes can wait on, set while the program runs.
#include "application_log.h"
#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/string/string_util.h"

namespace Vorn {

namespace {

// With a custom signal configured, both the launch and the shutdown signal are skipped here; the
// function name only labels the log record.
bool IsCustomSignal(Configuration& configuration, const char* function) {
    if (!configuration.GetBool("application.customsingal", false)) {
        return false;
    }
    VORN_APPLICATION_LOG(function, LogInfo) << "Custom Signal";
    return true;
}

// Backslashes in the configured name are replaced because in an event name they set off the
// namespace prefix. The prefix is added last and so keeps its own backslash and capital:
// "Vorn\Agent" becomes "Global\vorn_agent".
std::string LaunchEventName(Configuration& configuration) {
    std::string name = configuration.GetString("application.launchsingal");
    for (char& c : name) {
        if (c == '\\') {
            c = '_';
        }
    }
    ToLowerInPlace(name);
    return "Global\\" + name;
}

}  // namespace

void Application::PostLaunchSignal() {
    if (IsCustomSignal(*GetConfiguration(), "Vorn::Application::PostLaunchSignal")) {
        return;
    }
    auto opened = Platform::NamedEvent::Create(LaunchEventName(*GetConfiguration()),
                                               Platform::NamedEvent::ResetMode::Manual, true);
    // A missing event is logged but does not stop the launch, and launchEvent stays empty.
    if (!opened.event) {
        VORN_APPLICATION_LOG("Vorn::Application::PostLaunchSignal", LogError)
            << "no launch signal: " << opened.error.message()
            << (opened.detail.empty() ? "" : " (" + opened.detail + ")");
        return;
    }
    // The state keeps the event for the whole run, so that PostShutdownSignal can clear the same
    // one.
    state_->launchEvent = std::move(opened.event);
    VORN_APPLICATION_LOG("Vorn::Application::PostLaunchSignal", LogInfo) << "PostLaunchSignal";
    // An event that existed before keeps its state on creation.
    state_->launchEvent->Set();
    WriteEvent(1, "Vorn LaunchSignal");
}

void Application::PostShutdownSignal() {
    if (IsCustomSignal(*GetConfiguration(), "Vorn::Application::PostShutdownSignal")) {
        return;
    }
    // Empty when PostLaunchSignal failed or never ran, and after an earlier shutdown signal, so a
    // repeated call has no effect.
    if (!state_->launchEvent) {
        return;
    }
    VORN_APPLICATION_LOG("Vorn::Application::PostShutdownSignal", LogInfo) << "PostShutdownSignal";
    // Cleared before it is released, so that a process still holding the event does not go on
    // seeing it set.
    state_->launchEvent->Reset();
    state_->launchEvent.reset();
    WriteEvent(1, "Vorn ShutdownSignal");
}

}  // namespace Vorn
