#include "libs/dongle/hid_dongle.h"

#include <hidapi.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "hidapi_library.h"

namespace libs {
namespace dongle {

namespace {

// How often a close wakes the reads that hold the device, until they let go.
constexpr auto kCloseRetry = std::chrono::milliseconds(1);

// "mi_03" names USB interface 3; the Linux device paths carry no such marker, so the interface
// number reported by hidapi is compared instead. An empty tag names no interface.
std::optional<int> InterfaceNumberOfTag(std::string_view tag) {
    constexpr std::string_view kPrefix = "mi_";
    if (tag.size() <= kPrefix.size() || tag.substr(0, kPrefix.size()) != kPrefix) {
        return std::nullopt;
    }
    return std::atoi(std::string(tag.substr(kPrefix.size())).c_str());
}

}  // namespace

Hid::~Hid() = default;

HidDongle::~HidDongle() {
    Close();
    if (hidapiInitialised_) {
        HidApiLibrary::Release();
    }
}

std::string HidDongle::OpenPath() const {
    const auto wanted = InterfaceNumberOfTag(GetInterfaceTag());
    hid_device_info* devices = hid_enumerate(GetVendorId(), GetProductId());
    std::string path;
    for (auto* device = devices; device != nullptr; device = device->next) {
        if (device->path != nullptr && (!wanted || device->interface_number == *wanted)) {
            path = device->path;
            break;
        }
    }
    hid_free_enumeration(devices);
    return path;
}

bool HidDongle::Open() {
    std::unique_lock<std::shared_mutex> lock(deviceMutex_);
    if (handle_ && handle_->device != nullptr) {
        return true;
    }
    if (!hidapiInitialised_) {
        if (!HidApiLibrary::Acquire()) {
            SetLastError("hid init failed.");
            return false;
        }
        hidapiInitialised_ = true;
    }
    hid_device* device = nullptr;
    const std::string path = OpenPath();
    if (!path.empty()) {
        device = hid_open_path(path.c_str());
        if (device != nullptr) {
            hid_set_nonblocking(device, 1);
        }
    }
    if (device == nullptr) {
        SetLastError("open hid failed.");
        return false;
    }
    SetLastError("");
    handle_ = std::make_shared<Handle>();
    handle_->device = device;
    return true;
}

void HidDongle::Close() {
    // A reader's wait holds the device for up to a second: wake it until the device is free.
    std::unique_lock<std::shared_mutex> lock(deviceMutex_, std::try_to_lock);
    while (!lock.owns_lock()) {
        waitingReads_.Interrupt();
        std::this_thread::sleep_for(kCloseRetry);
        lock.try_lock();
    }
    if (handle_ && handle_->device != nullptr) {
        hid_close(handle_->device);
        handle_->device = nullptr;
    }
}

bool HidDongle::IsOpen() const {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    return handle_ && handle_->device != nullptr;
}

bool HidDongle::Write(const std::uint8_t* data, std::size_t length) {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    if (!handle_ || handle_->device == nullptr) {
        SetLastError("hid hid is not opened.");
        return false;
    }
    const int written = hid_write(handle_->device, data, length);
    if (written == -1) {
        return false;
    }
    if (static_cast<std::size_t>(written) < length) {
        SetLastError("send data size is less than data size.");
        return false;
    }
    SetLastError("");
    return true;
}

int HidDongle::Read(std::uint8_t* buffer, std::size_t length) {
    return ReadOpenDevice(buffer, length, kReadTimeoutMs);
}

int HidDongle::WaitForReport(std::uint8_t* buffer, std::size_t length) {
    return ReadOpenDevice(buffer, length, kReportWaitMs);
}

int HidDongle::ReadOpenDevice(std::uint8_t* buffer, std::size_t length, int timeoutMs) {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    if (!handle_ || handle_->device == nullptr) {
        SetLastError("hid is not opened.");
        return -1;
    }
    // Only the long waits are listed for a close to wake; the short reads end soon enough.
    if (timeoutMs <= kReadTimeoutMs) {
        return hid_read_timeout(handle_->device, buffer, length, timeoutMs);
    }
    waitingReads_.Enter();
    const int count = hid_read_timeout(handle_->device, buffer, length, timeoutMs);
    waitingReads_.Leave();
    return count;
}

std::string HidDongle::LastError() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

void HidDongle::SetLastError(std::string text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = std::move(text);
}

}  // namespace dongle
}  // namespace libs
