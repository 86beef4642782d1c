/*
 * Runs the notification subsystem through its whole life cycle under a SubsystemManager and sends
 * real events to its socket. ExpectEventsThrough is the shared path: add, initialize, start,
 * attach a recorder, send, wait, stop, uninitialize. It is used once with a directly built
 * subsystem and once with one that SubsystemLoader loads from a module folder. A third test checks
 * that a factory returning no source makes initialization fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_loader.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/system_notify/system_notify_system.h"

namespace Vorn {
namespace {

// Collects the paths that reach a notification object's insert callback.
class ArrivalRecorder {
public:
    void Attach(SystemNotify& notify) {
        // The callback holds a plain pointer to the recorder, so the recorder must outlive any
        // delivery.
        notify.AddDeviceInsertCallback([this](const std::vector<std::string>& paths) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Paths of successive events are joined into one list, so WaitFor counts paths and not
            // events: a single event with two paths satisfies WaitFor(2).
            paths_.insert(paths_.end(), paths.begin(), paths.end());
            changed_.notify_all();
        });
    }
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return paths_.size() >= count; });
        return paths_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
};

class SystemNotifySystemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn_notify_system_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        socketPath_ = folder_ + "/events";
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the variable would otherwise leak into
        // later tests. Unsetting it where a test never set it is harmless.
        unsetenv(kDeviceEventSocketVariable);
        rmdir(folder_.c_str());
    }

    // Runs the component's life cycle and checks that an event sent to its socket arrives.
    void ExpectEventsThrough(const std::shared_ptr<Subsystem>& subsystem) {
        // Casts from the general Subsystem to the interface that offers GetNotify; a subsystem
        // that does not implement it gives null. A failed ASSERT here leaves only this helper, and
        // the calling test goes on.
        auto* component = dynamic_cast<Component::SystemNotify*>(subsystem.get());
        ASSERT_NE(component, nullptr);
        SubsystemManager manager;
        manager.Add(subsystem);
        manager.Initialize(configuration_);
        manager.Start();
        SystemNotify* notify = component->GetNotify();
        ASSERT_NE(notify, nullptr);
        ArrivalRecorder recorder;
        // Attached after Start, so callbacks can join a running notifier, but before the send, or
        // the event could pass with nobody recording it.
        recorder.Attach(*notify);
        const std::string path = "usb#vid_5d2e&pid_ff02&mi_03#x";
        ASSERT_TRUE(SendDeviceEvent(socketPath_, {DeviceAction::Arrival, {path}}));
        EXPECT_EQ(recorder.WaitFor(1), std::vector<std::string>{path});
        manager.Stop();
        // With the subsystem stopped nothing may take the datagram, so the same send that worked
        // above must now report failure.
        EXPECT_FALSE(SendDeviceEvent(socketPath_, {DeviceAction::Arrival, {path}}));
        manager.Uninitialize();
    }

    std::string folder_;
    std::string socketPath_;
    MemoryConfiguration configuration_;
};

TEST_F(SystemNotifySystemFixture, OffersTheEventsOfItsSource) {
    auto system = std::make_shared<SystemNotifySystem>(
        [this] { return MakeSocketDeviceEventSource(socketPath_); });
    EXPECT_STREQ(system->Name(), "SystemNotifySystem");
    ExpectEventsThrough(system);
}

TEST_F(SystemNotifySystemFixture, FailsToInitializeWithoutASource) {
    auto system = std::make_shared<SystemNotifySystem>([] { return nullptr; });
    SubsystemManager manager;
    manager.Add(system);
    manager.Initialize(configuration_);
    // The name matches what Name() returns in the test above; with a misspelt one this lookup
    // would find nothing even if initialization had succeeded.
    EXPECT_EQ(manager.FindSubsystem("SystemNotifySystem"), nullptr)
        << "a failed subsystem is dropped";
}

TEST_F(SystemNotifySystemFixture, LoadsAsADynamicSubsystemAndListensWhereTheEnvironmentSays) {
    // The test passes no factory to a loaded subsystem, so this variable is how it learns the
    // socket path. It has to be set before the subsystem creates its source; the 1 overwrites a
    // value already present.
    setenv(kDeviceEventSocketVariable, socketPath_.c_str(), 1);
    configuration_.SetString("dynamicsystem.suffix", "_vsystem");
    SubsystemLoader loader(&configuration_);
    loader.Load(VORN_SYSTEM_NOTIFY_MODULE_DIR);
    const auto subsystems = loader.GetSubsystems();
    // An ASSERT, because the element is indexed next. It also requires that the module folder
    // yields exactly one subsystem.
    ASSERT_EQ(subsystems.size(), 1u);
    EXPECT_STREQ(subsystems[0]->Name(), "SystemNotifySystem");
    ExpectEventsThrough(subsystems[0]);
    loader.Unload();
}

}  // namespace
}  // namespace Vorn
