/*
 * Joins the browser, which finds pens, to the wrapper, which connects them and carries their data.
 * A found pen goes through OnDiscoverDevice into the wrapper, and the wrapper's state changes come
 * back through OnDeviceStateChanged, which on a disconnection lets the browser report again. When
 * a pairing or connection attempt ends with the link up, the device passes through
 * OnDiscoverDevice once more, and Connect then subscribes to it. Without a central the service is
 * still built, but valid_ is false and starting, querying and writing have no effect.
 */
#include "libs/ble/ble_device_service.h"

#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"

namespace libs {
namespace bluetooth {
namespace {

// Turns a failure to reach BlueZ into a null central, so that New still returns a service, one
// with valid_ false.
std::shared_ptr<Vorn::Ble::Central> SystemCentral() {
    try {
        return Vorn::Ble::CreateBluezCentral();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::BleDeviceService::New", Vorn::LogFailure) << e.what();
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<BleDeviceService> BleDeviceService::New(const CentralFactory& factory) {
    auto central = factory ? factory() : SystemCentral();
    auto browser = BleBrowser::New(central);
    auto service = std::make_shared<BleDeviceService>(central, browser);
    // Cannot be done in the constructor: shared_from_this works only once a shared_ptr owns the
    // object.
    service->InstallCallbacks();
    return service;
}

// valid_ reads the parameters that the other two members move from, so it has to be declared
// before them in the class.
BleDeviceService::BleDeviceService(std::shared_ptr<Vorn::Ble::Central> central,
                                   std::shared_ptr<BleBrowser> browser)
    : valid_(central && browser), central_(std::move(central)), browser_(std::move(browser)) {
    // Otherwise wrapper_ stays null, which is why the public methods test valid_ before they use
    // it.
    if (valid_)
        wrapper_ = std::make_shared<DeviceWrapper>(central_);
}

// Callbacks hold the service weakly, so that neither the browser nor the wrapper keeps it alive.
void BleDeviceService::InstallCallbacks() {
    if (!valid_)
        return;
    std::weak_ptr<BleDeviceService> weakSelf = shared_from_this();
    browser_->SetDiscoverCallback([weakSelf](const std::shared_ptr<Vorn::Ble::Device>& device) {
        if (auto self = weakSelf.lock())
            self->OnDiscoverDevice(device);
    });
    wrapper_->SetStateCallback([weakSelf](DeviceWrapper::DeviceState state) {
        if (auto self = weakSelf.lock())
            self->OnDeviceStateChanged(state);
    });
    // Same entry as for a discovery. The wrapper clears its pairing flag before this call, so
    // OnDiscoverDevice does not turn the device away as still pairing.
    wrapper_->SetLinkUpCallback([weakSelf](const std::shared_ptr<Vorn::Ble::Device>& device) {
        if (auto self = weakSelf.lock())
            self->OnDiscoverDevice(device);
    });
    wrapper_->SetDataCallback(
        [weakSelf](const std::uint8_t* data, std::size_t length, ReceiverType type) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            DataCallback callback;
            {
                std::lock_guard<std::mutex> guard(self->callbackLock_);
                callback = self->dataCallback_;
            }
            if (callback)
                callback(data, length, type);
        });
}

void BleDeviceService::SetDataCallback(DataCallback callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    dataCallback_ = std::move(callback);
}

bool BleDeviceService::Start() {
    return valid_ && browser_->Start();
}

void BleDeviceService::Stop() {
    if (!valid_ || browser_->IsStopped())
        return;
    // The browser stops first: handling the disconnection clears its found flag, and a browser
    // still running could then report the pen again at once.
    browser_->Stop();
    wrapper_->NotifyState(DeviceWrapper::DeviceState::Disconnected);
}

bool BleDeviceService::IsAvailable() {
    return valid_ && browser_->IsAvailable();
}

bool BleDeviceService::HasConnectedDevice() {
    return valid_ && browser_->FindConnectedDevice() != nullptr;
}

// A connected pen is taken up as if just discovered. With none connected and no attempt under way,
// the whole disconnection handling runs, which also frees the browser to report again.
void BleDeviceService::QueryConnection() {
    if (!valid_)
        return;
    if (auto pen = browser_->FindConnectedDevice()) {
        OnDiscoverDevice(pen);
    } else if (wrapper_->IsPairing() || wrapper_->IsLinking()) {
        // Reporting a disconnection now would cancel the pen's connection under way.
        VORN_HOOK_LOG("libs::bluetooth::BleDeviceService::QueryConnection", Vorn::LogInfo)
            << "device is pairing";
    } else {
        wrapper_->NotifyState(DeviceWrapper::DeviceState::Disconnected);
    }
}

bool BleDeviceService::Write(const std::shared_ptr<common::object::Object>& object) {
    return valid_ && wrapper_->Write(object);
}

void BleDeviceService::OnDiscoverDevice(const std::shared_ptr<Vorn::Ble::Device>& device) {
    // Discovery, link-up and queries may come from different threads; the lock makes the checks
    // and the hand-over one step. Connect can call OnDeviceStateChanged on this thread while the
    // lock is held, so that method must not lead back here.
    std::lock_guard<std::mutex> guard(discoverLock_);
    if (wrapper_->IsPairing()) {
        VORN_HOOK_LOG("libs::bluetooth::BleDeviceService::OnDiscoverDevice", Vorn::LogInfo)
            << "device is pairing";
        return;
    }
    if (wrapper_->GetConnected())
        return;
    // The device goes in first because Connect works on the one the wrapper holds.
    wrapper_->SetDevice(device);
    wrapper_->Connect();
}

void BleDeviceService::OnDeviceStateChanged(DeviceWrapper::DeviceState state) {
    switch (state) {
        case DeviceWrapper::DeviceState::Connected:
            VORN_HOOK_LOG("libs::bluetooth::BleDeviceService", Vorn::LogInfo) << "device connected";
            wrapper_->SetConnected(true);
            break;
        case DeviceWrapper::DeviceState::Disconnected:
            VORN_HOOK_LOG("libs::bluetooth::BleDeviceService", Vorn::LogInfo)
                << "device disconnected";
            // Has to come before ResetDevice: the connection message takes its name from the held
            // device and goes out through a table entry that the reset clears.
            wrapper_->SetConnected(false);
            // Also needs the held device, both to cancel an attempt in progress and to drop the
            // link.
            wrapper_->Disconnect();
            wrapper_->ResetDevice();
            // Only now may a pen be reported again: one reported before the reset would be
            // taken up by the wrapper and then dropped by that reset, leaving it held by nobody
            // while it reads as connected.
            browser_->SetFound(false);
            break;
        // Nothing to do here: the wrapper goes on to connect the paired pen by itself and reports
        // how that ended.
        case DeviceWrapper::DeviceState::OnlyPaired:
            VORN_HOOK_LOG("libs::bluetooth::BleDeviceService", Vorn::LogInfo)
                << "device only paired";
            break;
    }
}

}  // namespace bluetooth
}  // namespace libs
