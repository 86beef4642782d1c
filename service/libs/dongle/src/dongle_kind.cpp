/*
 * Finds the dongle model for a device path by searching a lower-cased copy of it for each model's
 * pattern.
 */
#include "libs/dongle/dongle_kind.h"

#include <cctype>

namespace libs {
namespace dongle {

const std::map<DongleKind, std::string> kDonglePathPatterns = {
    {DongleKind::External, "vid_5d2e&pid_ff02&mi_03"},
    {DongleKind::Internal, "vid_6a3c&pid_0f78&mi_01"},
};

std::optional<DongleKind> FindDongleKind(const std::string& devicePath) {
    std::string lower = devicePath;
    for (char& c : lower) {
        // std::tolower is undefined for negative values, so a byte above 127 must pass through
        // unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& [kind, pattern] : kDonglePathPatterns) {
        if (lower.find(pattern) != std::string::npos) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace dongle
}  // namespace libs
