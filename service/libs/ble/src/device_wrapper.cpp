#include "libs/ble/device_wrapper.h"

#include <exception>
#include <thread>

#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"

namespace libs {
namespace bluetooth {
namespace {

unsigned int MostPairingWorkers() {
    const unsigned int cores = std::thread::hardware_concurrency();
    return cores > 2 ? cores : 2;
}

}  // namespace

DeviceWrapper::DeviceWrapper(std::shared_ptr<Vorn::Ble::Central> central)
    : central_(std::move(central)), pairingPool_(2, false, MostPairingWorkers()) {
    pairingPool_.SetName("BLE-PAIR");
}

DeviceWrapper::~DeviceWrapper() {
    StopPairing();
    StopLinking();
    pairingPool_.Stop();
}

// Handed straight to the characteristics, so that their notifications reach the callback without
// passing through this object, which they may outlive.
void DeviceWrapper::SetDataCallback(DataCallback callback) {
    characters_.SetDataCallback(std::move(callback));
}

void DeviceWrapper::SetStateCallback(StateCallback callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    stateCallback_ = std::move(callback);
}

void DeviceWrapper::SetDevice(std::shared_ptr<Vorn::Ble::Device> device) {
    std::lock_guard<std::mutex> guard(lock_);
    characters_.Clear();
    device_ = std::move(device);
}

void DeviceWrapper::SetLinkUpCallback(DeviceCallback callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    linkUpCallback_ = std::move(callback);
}

void DeviceWrapper::ResetDevice() {
    SetDevice(nullptr);
}

std::shared_ptr<Vorn::Ble::Device> DeviceWrapper::HeldDevice() {
    std::lock_guard<std::mutex> guard(lock_);
    return device_;
}

void DeviceWrapper::Connect() {
    try {
        if (IsConnected()) {
            bool subscribed = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                subscribed = device_ && characters_.Subscribe(device_);
            }
            NotifyState(subscribed ? DeviceState::Connected : DeviceState::Disconnected);
            return;
        }
        auto device = HeldDevice();
        if (device && device->IsPaired()) {
            NotifyState(DeviceState::OnlyPaired);
            StartLinking();
            return;
        }
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::Connect", Vorn::LogInfo)
            << "Clear all devices paired";
        ClearPairedDevices();
        StartPairing();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::Connect", Vorn::LogFailure)
            << "Ble exception : " << e.what();
        NotifyState(DeviceState::Disconnected);
    }
}

// Only stale bonds this computer holds for the pen's name go: paired, unconnected devices of that
// name. Unpaired devices of the same name belong to others in the room and are left alone.
void DeviceWrapper::ClearPairedDevices() {
    auto device = HeldDevice();
    if (!device)
        return;
    const std::string name = device->Name();
    for (auto& listed : central_->GetDevices()) {
        if (listed->Name() == name && listed->IsPaired() && !listed->IsConnected())
            listed->Unpair();
    }
}

void DeviceWrapper::StartPairing() {
    if (pairing_.exchange(true))
        return;
    const std::uint64_t generation = ++pairingGeneration_;
    try {
        pairingPool_.Post([this, generation] { AsyncPair(generation); });
    } catch (const std::exception& e) {
        // No thread for the pairing: it fails now instead of leaving its flag set for good.
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StartPairing", Vorn::LogFailure)
            << "Pair device failed: " << e.what();
        pairing_ = false;
        NotifyState(DeviceState::Disconnected);
    }
}

void DeviceWrapper::AsyncPair(std::uint64_t generation) {
    VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncPair", Vorn::LogInfo) << "Start Pair";
    bool failed = false;
    try {
        // Not under the lock: stopping must be able to cancel the pairing instead of waiting for
        // it.
        if (auto device = HeldDevice())
            device->Pair();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncPair", Vorn::LogFailure)
            << "Pair device failed: " << e.Message();
        failed = true;
    } catch (const std::exception& e) {
        // Any failure ends the pairing the same way, or the pairing flag would stay set for good.
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncPair", Vorn::LogFailure)
            << "Pair device failed: " << e.what();
        failed = true;
    } catch (...) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncPair", Vorn::LogFailure)
            << "Pair device failed";
        failed = true;
    }
    if (generation != pairingGeneration_)
        return;  // stopped meanwhile: the stopper owns the state
    pairing_ = false;
    VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncPair", Vorn::LogInfo) << "End Pair";
    ReportAttemptEnd(failed);
}

// A pairing or connection attempt has ended: the pen is taken up when its link is there, else
// let go, so that its next advertisement is heard.
void DeviceWrapper::ReportAttemptEnd(bool failed) {
    if (failed || !IsConnected()) {
        NotifyState(DeviceState::Disconnected);
        return;
    }
    ReportLinkUp();
}

void DeviceWrapper::ReportLinkUp() {
    DeviceCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackLock_);
        callback = linkUpCallback_;
    }
    if (auto device = HeldDevice(); device && callback)
        callback(device);
}

void DeviceWrapper::StartLinking() {
    if (linking_.exchange(true))
        return;
    const std::uint64_t generation = ++linkGeneration_;
    try {
        pairingPool_.Post([this, generation] { AsyncLink(generation); });
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StartLinking", Vorn::LogFailure)
            << "Connect paired device not started: " << e.what();
        linking_ = false;
    }
}

void DeviceWrapper::AsyncLink(std::uint64_t generation) {
    VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncLink", Vorn::LogInfo)
        << "Connect paired device";
    bool failed = false;
    try {
        if (auto device = HeldDevice())
            device->Connect();
    } catch (const std::exception& e) {
        // Out of range or switched off: its next advertisement tries again.
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::AsyncLink", Vorn::LogInfo)
            << "Connect paired device failed: " << e.what();
        failed = true;
    }
    if (generation != linkGeneration_)
        return;  // stopped meanwhile
    linking_ = false;
    ReportAttemptEnd(failed);
}

// BlueZ ends a connection attempt in progress when asked to disconnect.
void DeviceWrapper::StopLinking() {
    if (!linking_)
        return;
    ++linkGeneration_;
    try {
        if (auto device = HeldDevice())
            device->Disconnect();
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StopLinking", Vorn::LogInfo)
            << "Connect paired device not cancelled: " << e.what();
    }
    linking_ = false;
}

void DeviceWrapper::StopPairing() {
    if (!pairing_)
        return;
    VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StopPairing", Vorn::LogInfo)
        << "Paring, try to UnPair.";
    ++pairingGeneration_;
    try {
        if (auto device = HeldDevice())
            device->Unpair();  // ends a Pair in progress
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StopPairing", Vorn::LogFailure)
            << "Ble exception : " << e.what();
    }
    pairing_ = false;
    VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::StopPairing", Vorn::LogInfo)
        << "Async pair stopped.";
}

void DeviceWrapper::Disconnect() {
    StopPairing();
    StopLinking();
    try {
        auto device = HeldDevice();
        if (device && device->IsConnected())
            device->Disconnect();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::DeviceWrapper::Disconnect", Vorn::LogFailure)
            << "Ble exception : " << e.what();
    }
}

bool DeviceWrapper::IsConnected() {
    auto device = HeldDevice();
    return device && device->IsConnected();
}

std::string DeviceWrapper::GetName() {
    auto device = HeldDevice();
    return device ? device->Name() : std::string();
}

void DeviceWrapper::SetConnected(bool connected) {
    connected_ = connected;
    characters_.NotifyConnection(GetName(), connected ? 1 : 0);
}

void DeviceWrapper::NotifyState(DeviceState state) {
    StateCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackLock_);
        callback = stateCallback_;
    }
    if (callback)
        callback(state);
}

bool DeviceWrapper::Write(const std::shared_ptr<common::object::Object>& object) {
    return characters_.Write(object);
}

}  // namespace bluetooth
}  // namespace libs
