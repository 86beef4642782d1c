/*
 * Chooses a backlight device once, at construction, and keeps only its path. An empty path makes
 * both calls return ENODEV. Otherwise each call opens bl_power afresh, so no level is cached.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vorn/backlight/morrit.h"

namespace {

// bl_power holds the framebuffer blanking levels: 0 is unblanked (lit), 4 powered down.
constexpr int kPowerOn = 0;
constexpr int kPowerDown = 4;

std::string FirstDeviceWithPower(const std::string& folder) {
    // With an error code, a folder that cannot be opened gives an empty loop, not an exception.
    std::error_code error;
    std::vector<std::string> devices;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (std::filesystem::exists(entry.path() / "bl_power", error)) {
            devices.push_back(entry.path().string());
        }
    }
    std::sort(devices.begin(), devices.end());  // the same device on every start
    return devices.empty() ? std::string() : devices.front();
}

}  // namespace

Morrit::Morrit(std::string folder) : device_(FirstDeviceWithPower(folder)) {}

int Morrit::GetBackLightState(bool& on) const {
    if (device_.empty()) {
        return ENODEV;
    }
    std::ifstream file(device_ + "/bl_power");
    int level = 0;
    if (!(file >> level)) {
        return EIO;
    }
    // Any level but 0 counts as off, so 1 reads as off just like 4.
    on = level == kPowerOn;
    return 0;
}

int Morrit::SetBackLightState(bool on) {
    if (device_.empty()) {
        return ENODEV;
    }
    std::ofstream file(device_ + "/bl_power");
    file << (on ? kPowerOn : kPowerDown);
    // Pushes the buffered digit out now, so that a refused write shows in the stream state tested
    // below.
    file.flush();
    return file ? 0 : (errno != 0 ? errno : EIO);
}
