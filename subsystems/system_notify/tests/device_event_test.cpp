/*
 * Pins down the text form of device events and the format of USB device paths, including which
 * malformed inputs the parsers must refuse.
 */
#include <gtest/gtest.h>

#include "vorn/system_notify/device_event.h"
#include "vorn/system_notify/device_path.h"

namespace Vorn {
namespace {

TEST(DeviceEvent, TextFormRoundTrips) {
    const DeviceEvent events[] = {
        {DeviceAction::Arrival, {"usb#vid_5d2e&pid_ff02&mi_03#a"}},
        {DeviceAction::Removal, {"usb#vid_6a3c&pid_0f78&mi_01#b", "usb#vid_1234&pid_0001#c"}},
    };
    for (const DeviceEvent& event : events) {
        EXPECT_EQ(DecodeDeviceEvent(EncodeDeviceEvent(event)), event);
    }
    EXPECT_EQ(EncodeDeviceEvent(events[0]), "arrival\nusb#vid_5d2e&pid_ff02&mi_03#a");
}

TEST(DeviceEvent, MalformedTextIsRefused) {
    // The cases are no text, no path, an unknown action, an empty path between two others, a NUL
    // inside a path and a capitalised action. The explicit length 15 keeps the NUL and the "b"
    // after it; without it the string would end at "usb#a" and be valid.
    const std::string texts[] = {
        "",
        "arrival",
        "plugged\nusb#vid_5d2e&pid_ff02&mi_03#a",
        "removal\nusb#a\n\nusb#b",
        std::string("arrival\nusb#a\0b", 15),
        "Arrival\nusb#a",
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(DecodeDeviceEvent(text)) << text;
    }
}

TEST(DevicePath, HoldsTheDonglePatternsOfItsIds) {
    UsbIds external{0x5D2E, 0xFF02, 3u};
    EXPECT_EQ(MakeUsbDevicePath(external, "/sys/x"), "usb#vid_5d2e&pid_ff02&mi_03#/sys/x");
    UsbIds internal{0x6A3C, 0x0F78, 1u};
    EXPECT_NE(MakeUsbDevicePath(internal, "i").find("vid_6a3c&pid_0f78&mi_01"), std::string::npos);
    // Ids are padded to four lowercase digits, and no interface means no "mi_" part.
    UsbIds wholeDevice{0x0001, 0xABCD, std::nullopt};
    EXPECT_EQ(MakeUsbDevicePath(wholeDevice, "d"), "usb#vid_0001&pid_abcd#d");
}

TEST(DevicePath, ReadsUdevProductProperty) {
    // Udev drops leading zeros, so "ff2" must read as 0x0FF2.
    const auto ids = ParseUsbProductProperty("5d2e/ff2/100");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendorId, 0x5D2E);
    EXPECT_EQ(ids->productId, 0x0FF2);
    EXPECT_FALSE(ids->interfaceNumber);
    // Refused are missing fields, five digits, non-hex text and an empty vendor.
    for (const char* bad : {"", "5d2e", "5d2e/ff02", "5d2e0/1/1", "xyz/1/1", "/1/1"}) {
        EXPECT_FALSE(ParseUsbProductProperty(bad)) << bad;
    }
}

}  // namespace
}  // namespace Vorn
