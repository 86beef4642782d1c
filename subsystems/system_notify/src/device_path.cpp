/*
 * Builds device paths from USB ids and reads such ids back from a udev product property, refusing
 * malformed text with an empty result.
 */
#include "vorn/system_notify/device_path.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace Vorn {

namespace {

// One hex field of at most four digits, the whole text; empty otherwise.
std::optional<std::uint16_t> ParseHexField(const std::string& text) {
    // Checked before strtoul, which would also accept blanks, a sign or "0x". Four digits give at
    // most 0xffff, so the cast loses nothing.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

std::string MakeUsbDevicePath(const UsbIds& ids, const std::string& instance) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "usb#vid_%04x&pid_%04x", ids.vendorId, ids.productId);
    std::string path = buffer;
    // Vendor 0x12ab, product 0x34, interface 1 and instance "7" give
    // "usb#vid_12ab&pid_0034&mi_01#7"; without an interface the "&mi_01" is left out.
    if (ids.interfaceNumber) {
        std::snprintf(buffer, sizeof buffer, "&mi_%02x", *ids.interfaceNumber & 0xFFu);
        path += buffer;
    }
    return path + "#" + instance;
}

std::optional<UsbIds> ParseUsbProductProperty(const std::string& product) {
    const auto first = product.find('/');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto second = product.find('/', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    // The fields come without leading zeros: "12ab/34/100" gives vendor 0x12ab and product 0x34.
    // What follows the second slash is not examined.
    const auto vendor = ParseHexField(product.substr(0, first));
    const auto productId = ParseHexField(product.substr(first + 1, second - first - 1));
    if (!vendor || !productId) {
        return std::nullopt;
    }
    UsbIds ids;
    ids.vendorId = *vendor;
    ids.productId = *productId;
    return ids;
}

}  // namespace Vorn
