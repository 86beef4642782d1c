#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "vorn/component/system_notify.h"
#include "vorn/system_notify/device_event.h"

namespace Vorn {

class HotKeyListener;

// The notification object behind SystemNotifySystem: hands each event of its device source to
// every callback of the event's kind, in registration order, on the source's thread. A callback
// that throws is logged and the next one still runs.
//
// Global hot keys are grabbed on the session's desktop by a listener of their own, started with
// the first registration; their callbacks run on its connection's thread ("HotKeyListener").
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
    // lets it, without waiting for the desktop here. See HotKeyListener::Register.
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
    std::unique_ptr<HotKeyListener> hotKeys_;
};

}  // namespace Vorn
