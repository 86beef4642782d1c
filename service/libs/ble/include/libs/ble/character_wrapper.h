#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/ble/characteristic.h"
#include "libs/common/object/object.h"
#include "vorn/ble/central.h"

namespace libs {
namespace bluetooth {

// The pen's characteristics on one connected device: builds the table, subscribes to every
// notifying characteristic, and writes outgoing message objects to the right one.
class CharacterWrapper {
public:
    enum Key : int {
        kAudio = 0,
        kBattery = 1,
        kGeneralControl = 2,
        kDfuControl = 3,
        kDfuPacket = 4,
        kConnection = 5
    };

    void SetDataCallback(DataCallback callback);
    // Rebuilds the table for the device and subscribes; false when any characteristic fails.
    bool Subscribe(const std::shared_ptr<Vorn::Ble::Device>& device);
    // Unsubscribes and empties the table.
    void Clear();
    // Sends the object to its characteristic; false for objects the pen link does not write over
    // Bluetooth LE, for a missing characteristic and for a failed write or read.
    bool Write(const std::shared_ptr<common::object::Object>& object);
    // Emits the pen-connection payload (state 1 connected, 0 disconnected) once subscribed.
    void NotifyConnection(const std::string& deviceName, std::uint8_t state);

private:
    void CreateCharacterHandles(const std::shared_ptr<Vorn::Ble::Device>& device);
    bool SubscribeImpl();
    void UnsubscribeImpl();
    bool WriteTo(Key key, const std::shared_ptr<common::object::Object>& object);

    // Where the characteristics hand their payloads. It has a lock of its own, so that a
    // notification never waits for a write, read or subscription that holds the table; and the
    // characteristics share it, so that a notification still on its way when the wrapper goes
    // away reaches no destroyed object.
    struct Sink {
        std::mutex lock;
        DataCallback callback;
        void Deliver(const std::uint8_t* data, std::size_t length, ReceiverType type);
    };

    std::recursive_mutex lock_;
    std::map<int, std::shared_ptr<Characteristic>> table_;
    const std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace bluetooth
}  // namespace libs
