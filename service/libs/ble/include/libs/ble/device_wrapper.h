#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libs/ble/character_wrapper.h"
#include "libs/common/object/object.h"
#include "vorn/ble/central.h"
#include "vorn/thread/thread_pool.h"

namespace libs {
namespace bluetooth {

// The one pen the Bluetooth LE side works with: uses its connection, waits for a paired pen to
// connect, or pairs it on a pool thread; then sets up its characteristics and reports each
// outcome through the state callback.
class DeviceWrapper {
public:
    enum class DeviceState : int { Connected = 0, Disconnected = 1, OnlyPaired = 2 };
    using StateCallback = std::function<void(DeviceState)>;
    using DeviceCallback = std::function<void(const std::shared_ptr<Vorn::Ble::Device>&)>;

    explicit DeviceWrapper(std::shared_ptr<Vorn::Ble::Central> central);
    ~DeviceWrapper();
    DeviceWrapper(const DeviceWrapper&) = delete;
    DeviceWrapper& operator=(const DeviceWrapper&) = delete;

    void SetDataCallback(DataCallback callback);
    void SetStateCallback(StateCallback callback);
    // Called with the pen when a pairing or a connection the wrapper started ends with the link
    // up. Nothing announces such a link later; the owner takes the pen up as if found anew.
    void SetLinkUpCallback(DeviceCallback callback);
    void SetDevice(std::shared_ptr<Vorn::Ble::Device> device);
    void ResetDevice();
    void Connect();
    // A paired pen that is not connected is connected on the pairing pool: BlueZ does not bring
    // the link of such a pen up by itself.
    //
    // Ends a pairing or connection in progress without waiting for it, then disconnects the pen.
    void Disconnect();
    bool IsConnected();
    std::string GetName();
    bool IsPairing() const { return pairing_; }
    // A bonded pen's connection, started by the wrapper, is under way.
    bool IsLinking() const { return linking_; }
    bool GetConnected() const { return connected_; }
    // Records the state reported upward and emits the pen-connection payload.
    void SetConnected(bool connected);
    void NotifyState(DeviceState state);
    bool Write(const std::shared_ptr<common::object::Object>& object);

private:
    std::shared_ptr<Vorn::Ble::Device> HeldDevice();
    void ClearPairedDevices();
    void StartPairing();
    void AsyncPair(std::uint64_t generation);
    void StopPairing();
    void StartLinking();
    void AsyncLink(std::uint64_t generation);
    void StopLinking();
    void ReportAttemptEnd(bool failed);
    void ReportLinkUp();

    std::shared_ptr<Vorn::Ble::Central> central_;
    std::mutex lock_;
    std::shared_ptr<Vorn::Ble::Device> device_;
    CharacterWrapper characters_;
    std::mutex callbackLock_;
    StateCallback stateCallback_;
    DeviceCallback linkUpCallback_;
    std::atomic<bool> pairing_{false};
    std::atomic<bool> connected_{false};
    // Each pairing has a number; a pairing that ends after it was stopped reports nothing.
    std::atomic<std::uint64_t> pairingGeneration_{0};
    // A connection of a paired pen is posted or running; numbered like pairings.
    std::atomic<bool> linking_{false};
    std::atomic<std::uint64_t> linkGeneration_{0};
    Vorn::ThreadPool pairingPool_;
};

}  // namespace bluetooth
}  // namespace libs
