#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "vorn/component/system_notify.h"
#include "vorn/subsystem/dynamic_subsystem.h"
#include "vorn/system_notify/device_event.h"

namespace Vorn {

class SystemNotifier;

// The dynamic subsystem "SystemNotifySystem" (SystemNotifySystem_vsystem.so): device arrivals and
// removals, and global hot keys on the session's desktop, for the program through
// Vorn::Component::SystemNotify. It watches udev, or, when the
// environment variable VORN_DEVICE_EVENT_SOCKET names a socket path, listens there for the events
// that test rigs send. Initialize starts watching; Stop ends it.
class SystemNotifySystem : public DynamicSubsystem, public Component::SystemNotify {
public:
    using SourceFactory = std::function<std::unique_ptr<DeviceEventSource>()>;

    // The source comes from the environment as described above.
    SystemNotifySystem();
    // For tests: the device source to watch.
    explicit SystemNotifySystem(SourceFactory makeSource);
    ~SystemNotifySystem() override;

    const char* Name() const override;
    // The notification object; it lives as long as this subsystem, and reports events from
    // Initialize to Stop.
    Vorn::SystemNotify* GetNotify() override;

protected:
    // False when no device source can run.
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Stop() override;

private:
    SourceFactory makeSource_;
    std::mutex mutex_;
    std::unique_ptr<SystemNotifier> notifier_;
};

}  // namespace Vorn
