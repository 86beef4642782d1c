#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "vorn/component/system_notify.h"
#include "vorn/system_notify/device_event.h"

namespace Vorn {

class HotKeyHelper;

// The notification object behind SystemNotifySystem: hands each event of its device source to
// every callback of the event's kind, in registration order, on the source's thread. A callback
// that throws is logged and the next one still runs.
//
// Global hot keys are grabbed on the desktop by the desktop's user's helper (HotKeyHelper), started
// with the first registration; their callbacks run on a thread of their own ("HotKeyListener").
class SystemNotifier : public SystemNotify {
public:
    explicit SystemNotifier(std::unique_ptr<DeviceEventSource> source);
    ~SystemNotifier() override;

    SystemNotifier(const SystemNotifier&) = delete;
    SystemNotifier& operator=(const SystemNotifier&) = delete;

    // Starts the device source; false when it cannot run (callbacks then never fire).
    bool Start();
    // Stops the source and the hot keys and waits for a callback in progress. Not to be called
    // from a callback.
    void Stop();

    void AddDeviceInsertCallback(DeviceCallback callback) override;
    void AddDeviceRemoveCallback(DeviceCallback callback) override;
    // True when the chord is registered: it is grabbed on the desktop as soon as and whenever one
    // lets it, without waiting for the desktop here. See HotKeyHelper::Register.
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

    std::mutex hotKeyMutex_;
    std::unique_ptr<HotKeyHelper> hotKeys_;
};

}  // namespace Vorn
