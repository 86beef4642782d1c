#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fake_links.h"
#include "receiver/receiver_switcher.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"

namespace app {
namespace testing {

// A notification object whose events the test raises.
class FakeNotify : public Vorn::SystemNotify {
public:
    void AddDeviceInsertCallback(DeviceCallback callback) override { insert_ = callback; }
    void AddDeviceRemoveCallback(DeviceCallback callback) override { remove_ = callback; }
    bool AddHotKeyCallback(unsigned int, unsigned int, std::function<void()>&) override {
        return false;
    }
    void Insert(const std::string& path) { insert_({path}); }
    void Remove(const std::string& path) { remove_({path}); }

private:
    DeviceCallback insert_;
    DeviceCallback remove_;
};

constexpr const char* kExternalDonglePath = "usb#vid_5d2e&pid_ff02&mi_03#/sys/a";
constexpr const char* kInternalDonglePath = "usb#vid_6a3c&pid_0f78&mi_01#/sys/b";
constexpr const char* kOtherUsbPath = "usb#vid_046d&pid_c077#/sys/c";

// A switcher over fake transports, run by a subsystem manager as the program runs it.
class SwitcherFixture : public ::testing::Test {
protected:
    void TearDown() override { StopAll(); }

    // Adds the extra subsystems after the switcher, as the service's start-up does.
    void StartAll(const std::vector<std::shared_ptr<Vorn::Subsystem>>& extra = {}) {
        for (const auto& subsystem : extra) {
            manager_.Add(subsystem);
        }
        manager_.Initialize(configuration_);
        manager_.OnInitialized();
        manager_.Start();
    }
    void StartSwitcher() {
        manager_.Add(switcher);
        StartAll();
    }
    void StopAll() {
        if (!stopped_) {
            stopped_ = true;
            manager_.Stop();
            manager_.Uninitialize();
        }
    }
    // One pen reply through a transport's reader, and the listener changes it asks for.
    void Reply(FakeTransport& transport, bool connected, int from) {
        transport.Deliver(ConnectionPayload(connected, from));
        switcher->FlushListenerChanges();
    }

    // What the subsystems' Initialize reads; set before StartAll.
    Vorn::MemoryConfiguration& Configuration() { return configuration_; }

    EventLog log;
    std::shared_ptr<FakeDongleLink> dongle = std::make_shared<FakeDongleLink>(log);
    std::shared_ptr<FakeBleLink> ble = std::make_shared<FakeBleLink>(log);
    std::shared_ptr<FakeLocalInterface> local = std::make_shared<FakeLocalInterface>();
    std::shared_ptr<FakeNotify> notify = std::make_shared<FakeNotify>();
    std::shared_ptr<receiver::ReceiverSwitcher> switcher =
        std::make_shared<receiver::ReceiverSwitcher>(dongle, ble, local,
                                                     [this] { return notify.get(); });

private:
    Vorn::MemoryConfiguration configuration_;
    Vorn::SubsystemManager manager_;
    bool stopped_ = false;
};

}  // namespace testing
}  // namespace app
