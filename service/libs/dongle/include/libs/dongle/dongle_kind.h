#pragma once

#include <map>
#include <optional>
#include <string>

namespace libs {
namespace dongle {

// The two dongle models.
enum class DongleKind { External = 0, Internal = 1 };

// The lower-case device-path pattern of each model ("vid_5d2e&pid_ff02&mi_03", ...), in kind order.
extern const std::map<DongleKind, std::string> kDonglePathPatterns;

// The kind of the first pattern that occurs in the path, compared ignoring letter case.
std::optional<DongleKind> FindDongleKind(const std::string& devicePath);

// A device path in the form the patterns match, built from a USB device's ids:
// "vid_" vvvv "&pid_" pppp "&mi_" ii in lower-case hexadecimal, for example from a device
// notification that reports the ids instead of a Windows-style path.
std::string MakeDongleDevicePath(unsigned vendorId, unsigned productId, int interfaceNumber);

}  // namespace dongle
}  // namespace libs
