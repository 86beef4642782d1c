/*
 * Checks the Bluetooth adapter source against a mock BlueZ rig: power changes and the adapter's
 * disappearance must come out as removals and arrivals of one fixed path, and Start must fail
 * without a system bus.
 */
#include "bluetooth_adapter_event_source.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"

namespace Vorn {
namespace {

using Testing::Eventually;

TEST(BluetoothAdapterEventSource, SwitchingBluetoothOffAndOnIsARemovalAndAnArrival) {
    BleRig::BluezMockRig rig;
    rig.AddAdapter();
    // Guards the events, which the sink appends to while the test polls their count.
    std::mutex lock;
    std::vector<DeviceEvent> events;
    auto source = MakeBluetoothAdapterEventSource();
    ASSERT_TRUE(source->Start([&](const DeviceEvent& event) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }));
    auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    };
    rig.SetPowered(false);
    // Each change waits for its event before the next is made, so a quick off and on cannot merge.
    // A count of 1 here also shows that Start reported no arrival for the adapter already on.
    ASSERT_TRUE(Eventually([&] { return count() == 1; }));
    rig.SetPowered(true);
    ASSERT_TRUE(Eventually([&] { return count() == 2; }));
    rig.RemoveAdapter();
    ASSERT_TRUE(Eventually([&] { return count() == 3; }));
    source->Stop();
    const std::vector<DeviceEvent> expected{{DeviceAction::Removal, {kBluetoothAdapterPath}},
                                            {DeviceAction::Arrival, {kBluetoothAdapterPath}},
                                            {DeviceAction::Removal, {kBluetoothAdapterPath}}};
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(events, expected);
}

TEST(BluetoothAdapterEventSource, WithoutASystemBusItDoesNotStart) {
    const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied, because setenv may invalidate the string getenv returned.
    const std::string kept = saved ? saved : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto source = MakeBluetoothAdapterEventSource();
    EXPECT_FALSE(source->Start([](const DeviceEvent&) {}));
    if (saved)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace Vorn
