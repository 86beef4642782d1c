/*
 * Finds a pen among the devices the central knows and hands it to a single discover callback.
 * Start first looks through devices that are already connected, then switches scanning on; from
 * there device events reach HandleAdvertisementReceived, which looks the device up and checks its
 * name. Both paths end in Report, where found_ lets one device through until the flag is cleared
 * from outside. stopped_ makes the event handler drop what arrives while the browser is not
 * running.
 */
#include "libs/ble/ble_browser.h"

#include "libs/ble/pen_names.h"
#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"

namespace libs {
namespace bluetooth {
namespace {

// BlueZ tells of advertisements as devices appearing or their signal strength changing; it does
// not pass the advertisement kind on, and lists only devices it can connect to.
constexpr std::uint32_t kConnectableAdvertisement = 0;

// A changed device counts only when its signal strength or name is among the changed properties,
// so an event listing other properties alone gives false.
bool IsAdvertisement(const Vorn::Ble::DeviceEvent& event) {
    if (event.kind == Vorn::Ble::DeviceEvent::Kind::Added)
        return true;
    if (event.kind != Vorn::Ble::DeviceEvent::Kind::Changed)
        return false;
    for (const auto& name : event.changedProperties) {
        if (name == "RSSI" || name == "Name")
            return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<BleBrowser> BleBrowser::New(const std::shared_ptr<Vorn::Ble::Central>& central) {
    if (!central)
        return nullptr;
    auto browser = std::make_shared<BleBrowser>(central);
    // The handler must not own the browser: a strong pointer in it would keep the browser alive
    // for as long as the central holds the handler.
    std::weak_ptr<BleBrowser> weakBrowser = browser;
    central->SetDeviceHandler([weakBrowser](const Vorn::Ble::DeviceEvent& event) {
        auto self = weakBrowser.lock();
        if (!self || self->IsStopped() || !IsAdvertisement(event))
            return;
        self->HandleAdvertisementReceived({kConnectableAdvertisement, event.address});
    });
    return browser;
}

void BleBrowser::SetDiscoverCallback(DiscoverCallback callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    discover_ = std::move(callback);
}

bool BleBrowser::Start() {
    // Already running: the connected devices are not looked through a second time.
    if (!stopped_)
        return true;
    if (!central_->IsAvailable())
        return false;
    try {
        // A pen that is already connected may send no advertisement, so it is looked for before
        // scanning starts.
        if (auto pen = FindConnectedDevice(); pen && !found_) {
            VORN_HOOK_LOG("libs::bluetooth::BleBrowser::Start", Vorn::LogInfo)
                << "Found device: " << pen->Name();
            Report(pen);
        }
        central_->StartDiscovery(kSignalStrengthFilter);
        // Set only once scanning has started; after an exception the browser still counts as
        // stopped, and a later Start tries again.
        stopped_ = false;
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::BleBrowser::Start", Vorn::LogFailure) << e.what();
        return false;
    }
    return true;
}

void BleBrowser::Stop() {
    // Set before the call, so that events arriving meanwhile are dropped, and so that it holds
    // even if the call throws.
    stopped_ = true;
    try {
        central_->StopDiscovery();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::BleBrowser::Stop", Vorn::LogFailure) << e.what();
    }
}

// The stack reports whether an adapter is there and powered; scanning is left as it is.
bool BleBrowser::IsAvailable() {
    return central_->IsAvailable();
}

std::shared_ptr<Vorn::Ble::Device> BleBrowser::FindConnectedDevice() {
    if (!central_->IsAvailable())
        return nullptr;
    for (auto& device : central_->GetDevices()) {
        const bool connected = device->IsConnected();
        const std::string name = device->Name();
        VORN_HOOK_LOG("libs::bluetooth::BleBrowser::FindConnectedDevice", Vorn::LogDetail)
            << "Device. Is connected : " << connected << ", Name : " << name;
        if (connected && IsPenName(name))
            return device;
    }
    return nullptr;
}

std::shared_ptr<Vorn::Ble::Device> BleBrowser::GetDevice(const Advertisement& advertisement) {
    // Types 0 and 1 pass. Advertisements built in New carry kConnectableAdvertisement, which is 0,
    // so they go on to the lookup.
    if (advertisement.type > 1)
        return nullptr;
    try {
        auto device = central_->GetDevice(advertisement.address);
        if (device && IsPenName(device->Name()))
            return device;
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::BleBrowser::GetDevice", Vorn::LogFailure)
            << "Get Device failed. Exception : " << e.what();
    }
    return nullptr;
}

void BleBrowser::HandleAdvertisementReceived(const Advertisement& advertisement) {
    // Spares the device lookup for each further advertisement; the deciding test is the exchange
    // in Report.
    if (found_)
        return;
    auto device = GetDevice(advertisement);
    if (!device)
        return;
    VORN_HOOK_LOG("libs::bluetooth::BleBrowser::HandleAdvertisementReceived", Vorn::LogInfo)
        << "Found device name: " << device->Name();
    Report(device);
}

void BleBrowser::Report(const std::shared_ptr<Vorn::Ble::Device>& device) {
    // Test and set are one step: if two threads report at once, one reads false and goes on, the
    // other reads true and leaves. The flag is set even if no callback is installed.
    if (found_.exchange(true))
        return;
    DiscoverCallback callback;
    {
        // Copied under the lock and called outside it, so the callback may run long or install
        // another one without a deadlock.
        std::lock_guard<std::mutex> guard(callbackLock_);
        callback = discover_;
    }
    if (callback)
        callback(device);
}

}  // namespace bluetooth
}  // namespace libs
