/*
 * Owns the notifier and decides where its device events come from. Initialize makes a source
 * through the factory, wraps it in a new SystemNotifier and starts it; GetNotify lends that
 * notifier out. One mutex guards the pointer through Initialize, GetNotify and Stop.
 */
#include "vorn/system_notify/system_notify_system.h"

#include <cstdlib>

#include "bluetooth_adapter_event_source.h"
#include "udev_device_event_source.h"
#include "vorn/application/log_hook.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/system_notify/system_notifier.h"

namespace Vorn {

namespace {

std::unique_ptr<DeviceEventSource> DeviceSourceFromEnvironment() {
    const char* socketPath = std::getenv(kDeviceEventSocketVariable);
    // A variable that is set but empty counts as unset, so udev is used.
    if (socketPath && *socketPath) {
        VORN_HOOK_LOG("Vorn::SystemNotifySystem::Initialize", LogInfo)
            << "device events from the test socket " << socketPath;
        return MakeSocketDeviceEventSource(socketPath);
    }
    return MakeUdevDeviceEventSource();
}

// Bluetooth adapter events are joined in whichever device source was chosen, the test socket
// included.
std::unique_ptr<DeviceEventSource> SourceFromEnvironment() {
    return CombineDeviceEventSources(DeviceSourceFromEnvironment(),
                                     MakeBluetoothAdapterEventSource());
}

}  // namespace

SystemNotifySystem::SystemNotifySystem() : SystemNotifySystem(SourceFromEnvironment) {}

SystemNotifySystem::SystemNotifySystem(SourceFactory makeSource)
    : makeSource_(std::move(makeSource)) {}

SystemNotifySystem::~SystemNotifySystem() {
    Stop();
}

const char* SystemNotifySystem::Name() const {
    return "SystemNotifySystem";
}

// Null before the first Initialize. The pointer is borrowed: it outlives Stop, but another
// Initialize destroys the notifier behind it.
Vorn::SystemNotify* SystemNotifySystem::GetNotify() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifier_.get();
}

bool SystemNotifySystem::Initialize(Configuration& configuration) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The old notifier is stopped before the factory runs, so two sources never watch at once.
    if (notifier_) {
        notifier_->Stop();
    }
    notifier_ = std::make_unique<SystemNotifier>(makeSource_());
    // A failed start still leaves the notifier in place, so GetNotify returns an object that can
    // take hot keys.
    if (!notifier_->Start()) {
        VORN_HOOK_LOG("Vorn::SystemNotifySystem::Initialize", LogError)
            << "no device events can be watched";
        return false;
    }
    return true;
}

void SystemNotifySystem::Stop() {
    // The object stays for callers that hold it; only its events end. Stop waits for a callback
    // in progress, so it is never called from one.
    std::lock_guard<std::mutex> lock(mutex_);
    if (notifier_) {
        notifier_->Stop();
    }
}

void SystemNotifySystem::Uninitialize() {
    Stop();
}

}  // namespace Vorn
