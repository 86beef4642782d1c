/*
 * Holds the process-wide application pointer and the helpers that work through it. The pointer is
 * atomic, so one thread can set it while another requests a shutdown. With no application set, the
 * lookups answer null or false and a shutdown request does nothing.
 */
#include "vorn/application/global_application.h"

#include <atomic>

#include "vorn/application/application.h"
#include "vorn/application/performance_trace_hook.h"
#include "vorn/component/apm.h"

namespace Vorn {

namespace {

constexpr const char* kApmSystemName = "ApmSystem";

std::atomic<ApplicationBase*> globalApplication{nullptr};

std::shared_ptr<Subsystem> FindApmSystem() {
    ApplicationBase* application = GetGlobalApplication();
    return application != nullptr ? application->FindSubsystem(kApmSystemName) : nullptr;
}

}  // namespace

PerformanceTraceHookType PerformanceTraceHook = nullptr;

void SetGlobalApplication(ApplicationBase* application) {
    globalApplication.store(application);
}

ApplicationBase* GetGlobalApplication() {
    return globalApplication.load();
}

void ShutdownGlobalApplication() {
    if (ApplicationBase* application = GetGlobalApplication()) {
        application->Shutdown();
    }
}

bool GlobalApplicationStopping() {
    // A dynamic_cast of null gives null, so a missing application and one of another type both
    // count as not stopping.
    const auto* application = dynamic_cast<const Application*>(GetGlobalApplication());
    return application != nullptr && application->IsStopping();
}

bool HasApmSystem() {
    return FindApmSystem() != nullptr;
}

// The result carries no ownership, and it is null both for a missing subsystem and for one of
// another type.
Component::Apm* GetApm() {
    return dynamic_cast<Component::Apm*>(FindApmSystem().get());
}

void InstallPerformanceTraceHook() {
    if (!HasApmSystem()) {
        return;
    }
    // A subsystem of that name that is no crash-report component leaves the hook alone.
    Component::Apm* apm = GetApm();
    if (apm == nullptr) {
        return;
    }
    // The hook is in place before the component is activated.
    PerformanceTraceHook = apm->GetPerformanceTraceHook();
    apm->Activate();
}

}  // namespace Vorn
