/*
 * Keeps a table of the characteristics of one device, sends each outgoing object to the entry for
 * its type and brings incoming values together in one data callback. Subscribe builds the table
 * anew from the device's services and subscribes its entries; Clear undoes both. Values travel
 * from a characteristic through the shared sink to the callback. lock_ guards the table, while the
 * sink has a lock of its own, so a notification can be delivered without waiting for table work.
 */
#include "libs/ble/character_wrapper.h"

#include "libs/ble/characteristics.h"
#include "libs/common/packer/packer.h"
#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"
#include "vorn/ble/uuid.h"

namespace libs {
namespace bluetooth {
namespace {

const std::string kAudioService = "6e40ff01-b5a3-f393-e0a9-e50e24dcca9e";
const std::string kAudioCharacteristic = "6e40ff03-b5a3-f393-e0a9-e50e24dcca9e";
const std::string kGeneralService = "efcdab89-6745-2301-efcd-ab8967452301";
const std::string kDfuControlUuid = "8ec90001-f315-4f60-9fb8-838830daea50";
const std::string kDfuPacketUuid = "8ec90002-f315-4f60-9fb8-838830daea50";
// Short ids, which ShortUuid widens to the full form used for lookups; the string constants above
// are already in that form.
constexpr std::uint16_t kBatteryService = 0x180F;
constexpr std::uint16_t kBatteryLevel = 0x2A19;
constexpr std::uint16_t kDfuService = 0xFE59;
constexpr std::uint16_t kGeneralControlId = 0x5F01;

using LibraryCharacteristic = std::shared_ptr<Vorn::Ble::Characteristic>;

}  // namespace

// The callback sits in the sink and not in the characteristics, so a new one takes effect at once
// for entries already subscribed.
void CharacterWrapper::SetDataCallback(DataCallback callback) {
    std::lock_guard<std::mutex> guard(sink_->lock);
    sink_->callback = std::move(callback);
}

void CharacterWrapper::Sink::Deliver(const std::uint8_t* data, std::size_t length,
                                     ReceiverType type) {
    DataCallback current;
    {
        // Held only for the copy, so the callback may itself call SetDataCallback without a
        // deadlock.
        std::lock_guard<std::mutex> guard(lock);
        current = callback;
    }
    if (current)
        current(data, length, type);
}

// Returns false if an entry cannot be subscribed or the library throws. The table is then left as
// it stands, and entries that came earlier may stay subscribed until Clear or the next Subscribe.
bool CharacterWrapper::Subscribe(const std::shared_ptr<Vorn::Ble::Device>& device) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        // Before the clearing, since that drops the objects needed to unsubscribe.
        UnsubscribeImpl();
        table_.clear();
        CreateCharacterHandles(device);
        return SubscribeImpl();
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::CharacterWrapper::Subscribe", Vorn::LogFailure)
            << "Ble exception : " << e.what();
        return false;
    }
}

void CharacterWrapper::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    UnsubscribeImpl();
    table_.clear();
}

// A service the pen lacks leaves its keys out; a characteristic missing from a present service
// is entered without a library object, so that subscribing fails.
void CharacterWrapper::CreateCharacterHandles(const std::shared_ptr<Vorn::Ble::Device>& device) {
    auto find =
        [&](const std::string& service, const std::string& characteristic,
            const std::function<std::shared_ptr<Characteristic>(LibraryCharacteristic)>& make,
            Key key) {
            if (auto found = device->GetService(service))
                table_[key] = make(found->GetCharacteristic(characteristic));
        };
    find(
        kAudioService, kAudioCharacteristic,
        [](auto c) { return std::make_shared<CharacteristicAudio>(c); }, kAudio);
    find(
        Vorn::Ble::ShortUuid(kBatteryService), Vorn::Ble::ShortUuid(kBatteryLevel),
        [](auto c) { return std::make_shared<CharacteristicBattery>(c); }, kBattery);
    // A pen without this service gets neither DFU key. Subscribing can still succeed, and writing
    // a DFU object then returns false.
    find(
        Vorn::Ble::ShortUuid(kDfuService), kDfuControlUuid,
        [](auto c) { return std::make_shared<CharacteristicDfuControl>(c); }, kDfuControl);
    find(
        Vorn::Ble::ShortUuid(kDfuService), kDfuPacketUuid,
        [](auto c) { return std::make_shared<CharacteristicDfuPacket>(c); }, kDfuPacket);
    find(
        kGeneralService, Vorn::Ble::ShortUuid(kGeneralControlId),
        [](auto c) { return std::make_shared<CharacteristicGeneralControl>(c); }, kGeneralControl);
    // Needs no service of the pen, so connection messages can be delivered even when none of the
    // lookups above found anything.
    table_[kConnection] = std::make_shared<CharacteristicConnection>();
    for (auto& entry : table_) {
        // Captures the sink itself and not this object, so a characteristic that outlives the
        // wrapper still has a valid place to deliver to.
        entry.second->SetDataCallback(
            [sink = sink_](const std::uint8_t* data, std::size_t length, ReceiverType type) {
                sink->Deliver(data, length, type);
            });
    }
}

bool CharacterWrapper::SubscribeImpl() {
    // Stops at the first failure; the entries after it are not tried.
    for (auto& entry : table_) {
        const bool subscribed = entry.second->Subscribe();
        VORN_HOOK_LOG("libs::bluetooth::CharacterWrapper::SubscribeImpl", Vorn::LogInfo)
            << "Subscribe [" << entry.second->Name() << "] ret <" << subscribed << ">";
        if (!subscribed)
            return false;
    }
    return true;
}

void CharacterWrapper::UnsubscribeImpl() {
    for (auto& entry : table_) {
        entry.second->Unsubscribe();
        VORN_HOOK_LOG("libs::bluetooth::CharacterWrapper::UnsubscribeImpl", Vorn::LogDetail)
            << "Unsubscribe [" << entry.second->Name() << "]";
    }
}

// Takes only objects that are also a Packer, as the bytes to send come from there. A type without
// a case below gives false.
bool CharacterWrapper::Write(const std::shared_ptr<common::object::Object>& object) {
    if (!std::dynamic_pointer_cast<common::packer::Packer>(object))
        return false;
    switch (object->GetType()) {
        // Nothing is written for the battery: the level is read, and it arrives through the data
        // callback like a notified value. The result only tells whether the read worked.
        case common::object::kPenBattery: {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            auto battery = table_.find(kBattery);
            return battery != table_.end() && battery->second->Query();
        }
        case common::object::kPenVersion:
        case common::object::kPenQX1FuncClick:
        case common::object::kPenQX1FuncPress:
            return WriteTo(kGeneralControl, object);
        case common::object::kDFUControl:
        case common::object::kDFUResponse:
            return WriteTo(kDfuControl, object);
        case common::object::kDFUPacket:
            return WriteTo(kDfuPacket, object);
        default:
            return false;
    }
}

// The object must be a Packer, which Write has checked; the cast is not tested again here.
bool CharacterWrapper::WriteTo(Key key, const std::shared_ptr<common::object::Object>& object) {
    auto packer = std::dynamic_pointer_cast<common::packer::Packer>(object);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto target = table_.find(key);
    if (target == table_.end())
        return false;
    const common::packer::PackedBytes bytes = packer->Bytes();
    if (bytes.data == nullptr)
        return false;
    return target->second->Write(bytes.data, bytes.size);
}

// Feeds a made-up one-byte value into the connection entry: 1 for connected, 0 for disconnected.
// After Clear the entry is gone and nothing is sent. The callback runs with lock_ held; as the
// lock is recursive, it may call Write on the same thread.
void CharacterWrapper::NotifyConnection(const std::string& deviceName, std::uint8_t state) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto connection = table_.find(kConnection);
    if (connection == table_.end())
        return;
    // The cast holds because this key is filled in one place, with a CharacteristicConnection.
    auto characteristic = std::static_pointer_cast<CharacteristicConnection>(connection->second);
    // The name goes in first, since OnValue works out the pen model from it.
    characteristic->SetDeviceName(deviceName);
    characteristic->OnValue(&state, 1);
}

}  // namespace bluetooth
}  // namespace libs
