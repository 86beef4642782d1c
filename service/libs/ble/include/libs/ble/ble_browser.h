#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "vorn/ble/central.h"

namespace libs {
namespace bluetooth {

// What the stack tells of one advertisement: its kind (0 and 1 are connectable) and sender.
struct Advertisement {
    std::uint32_t type = 0;
    std::string address;
};

// Finds a pen: among the connected devices the system knows, or by its advertised name while
// scanning. A pen is reported once until SetFound(false).
class BleBrowser : public std::enable_shared_from_this<BleBrowser> {
public:
    using DiscoverCallback = std::function<void(const std::shared_ptr<Vorn::Ble::Device>&)>;
    static constexpr std::int16_t kSignalStrengthFilter = -80;

    // Empty when the central is missing.
    static std::shared_ptr<BleBrowser> New(const std::shared_ptr<Vorn::Ble::Central>& central);
    explicit BleBrowser(std::shared_ptr<Vorn::Ble::Central> central)
        : central_(std::move(central)) {}

    void SetDiscoverCallback(DiscoverCallback callback);
    // Reports a connected pen at once, then scans; false when scanning cannot start.
    bool Start();
    void Stop();
    bool IsAvailable();
    bool IsStopped() const { return stopped_; }
    void SetFound(bool found) { found_ = found; }
    std::shared_ptr<Vorn::Ble::Device> FindConnectedDevice();
    std::shared_ptr<Vorn::Ble::Device> GetDevice(const Advertisement& advertisement);
    void HandleAdvertisementReceived(const Advertisement& advertisement);

private:
    void Report(const std::shared_ptr<Vorn::Ble::Device>& device);

    std::shared_ptr<Vorn::Ble::Central> central_;
    std::atomic<bool> stopped_{true};
    std::atomic<bool> found_{false};
    std::mutex callbackLock_;
    DiscoverCallback discover_;
};

}  // namespace bluetooth
}  // namespace libs
