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

// The kind of the first pattern that occurs in a device interface path (as the device notifier
// builds them from a USB device's ids), compared ignoring letter case.
std::optional<DongleKind> FindDongleKind(const std::string& devicePath);

}  // namespace dongle
}  // namespace libs
