#include "libs/dongle/dongle_kind.h"

#include <cctype>
#include <cstdio>

namespace libs {
namespace dongle {

const std::map<DongleKind, std::string> kDonglePathPatterns = {
    {DongleKind::External, "vid_5d2e&pid_ff02&mi_03"},
    {DongleKind::Internal, "vid_6a3c&pid_0f78&mi_01"},
};

std::optional<DongleKind> FindDongleKind(const std::string& devicePath) {
    std::string lower = devicePath;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& [kind, pattern] : kDonglePathPatterns) {
        if (lower.find(pattern) != std::string::npos) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string MakeDongleDevicePath(unsigned vendorId, unsigned productId, int interfaceNumber) {
    char text[48];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x&mi_%02x", vendorId & 0xFFFFu,
                  productId & 0xFFFFu, static_cast<unsigned>(interfaceNumber) & 0xFFu);
    return text;
}

}  // namespace dongle
}  // namespace libs
