#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "vorn/component/system_notify.h"
#include "vorn/system_notify/device_event.h"

namespace Vorn {

// The notification object behind SystemNotifySystem: hands each event of its device source to
// every callback of the event's kind, in registration order, on the source's thread. A callback
// that throws is logged and the next one still runs.
//
// Global hot keys are not offered yet: AddHotKeyCallback registers nothing and returns false.
class SystemNotifier : public SystemNotify {
public:
    explicit SystemNotifier(std::unique_ptr<DeviceEventSource> source);
    ~SystemNotifier() override;

    SystemNotifier(const SystemNotifier&) = delete;
    SystemNotifier& operator=(const SystemNotifier&) = delete;

    // Starts the device source; false when it cannot run (callbacks then never fire).
    bool Start();
    // Stops the source and waits for a callback in progress. Not to be called from a callback.
    void Stop();

    void AddDeviceInsertCallback(DeviceCallback callback) override;
    void AddDeviceRemoveCallback(DeviceCallback callback) override;
    bool AddHotKeyCallback(unsigned int modifiers, unsigned int key,
                           std::function<void()>& callback) override;

private:
    void Dispatch(const DeviceEvent& event);

    std::mutex mutex_;
    std::vector<DeviceCallback> insertCallbacks_;
    std::vector<DeviceCallback> removeCallbacks_;

    std::mutex runMutex_;
    std::unique_ptr<DeviceEventSource> source_;
    bool running_ = false;
};

}  // namespace Vorn
