#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Vorn {

// The USB identity of one device or one of its interfaces.
struct UsbIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<unsigned int> interfaceNumber;  // empty for the device as a whole
};

// The device interface path of a USB device or interface, lower case:
// "usb#vid_5d2e&pid_ff02&mi_03#" + instance. The instance tells two plugged devices apart.
std::string MakeUsbDevicePath(const UsbIds& ids, const std::string& instance);

// Reads udev's PRODUCT property of a USB device, "5d2e/ff02/100" (hex without leading zeros):
// vendor and product id; empty when the text is not of that form.
std::optional<UsbIds> ParseUsbProductProperty(const std::string& product);

}  // namespace Vorn
