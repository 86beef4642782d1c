#pragma once

#include <array>
#include <mutex>
#include <string>

#include "libs/ble/characteristic.h"

namespace libs {
namespace bluetooth {

// Notified values travel in the dongle's payload layout: a 65-byte frame with the value from
// byte 3.
constexpr std::size_t kFrameSize = 65;
constexpr std::size_t kFrameDataOffset = 3;
constexpr std::size_t kLongestFramedValue = kFrameSize - kFrameDataOffset;

// Builds the 65-byte frame (header bytes 0 to 2, value from byte 3) and hands it on; a value that
// does not fit is dropped with a log rather than cut, since a cut frame would be read as valid.
class FramedCharacteristic : public Characteristic {
public:
    FramedCharacteristic(std::shared_ptr<Vorn::Ble::Characteristic> characteristic,
                         std::uint8_t first, bool carriesLength, ReceiverType type)
        : Characteristic(std::move(characteristic)),
          first_(first),
          carriesLength_(carriesLength),
          type_(type) {}
    void OnValue(const std::uint8_t* data, std::size_t length) override;

private:
    std::uint8_t first_;
    bool carriesLength_;
    ReceiverType type_;
};

class CharacteristicAudio : public FramedCharacteristic {
public:
    explicit CharacteristicAudio(std::shared_ptr<Vorn::Ble::Characteristic> characteristic)
        : FramedCharacteristic(std::move(characteristic), 0, false, ReceiverType::Voice) {}
    std::string Name() const override { return "CharacteristicAudio"; }
};

class CharacteristicBattery : public FramedCharacteristic {
public:
    explicit CharacteristicBattery(std::shared_ptr<Vorn::Ble::Characteristic> characteristic)
        : FramedCharacteristic(std::move(characteristic), 3, true, ReceiverType::Pen) {}
    bool Query() override;
    std::string Name() const override { return "CharacteristicBattery"; }
};

class CharacteristicDfuControl : public FramedCharacteristic {
public:
    explicit CharacteristicDfuControl(std::shared_ptr<Vorn::Ble::Characteristic> characteristic)
        : FramedCharacteristic(std::move(characteristic), 1, true, ReceiverType::Dfu) {}
    std::string Name() const override { return "CharacteristicDfuControl"; }
};

// Carries pen frames without their report id; the command byte picks the receivers.
class CharacteristicGeneralControl : public Characteristic {
public:
    using Characteristic::Characteristic;
    void OnValue(const std::uint8_t* data, std::size_t length) override;
    std::string Name() const override { return "CharacteristicGeneralControl"; }
};

// Written only, without response.
class CharacteristicDfuPacket : public Characteristic {
public:
    using Characteristic::Characteristic;
    void OnValue(const std::uint8_t*, std::size_t) override {}
    bool Subscribe() override { return true; }
    void Unsubscribe() override {}
    bool Write(const std::uint8_t* data, std::size_t length) override;
    std::string Name() const override { return "CharacteristicDfuPacket"; }
};

// Not on the pen: produces the pen-connection payload from the link state.
class CharacteristicConnection : public Characteristic {
public:
    CharacteristicConnection() : Characteristic(nullptr) {}
    // Called with one byte, the connection state (1 connected, 0 disconnected).
    void OnValue(const std::uint8_t* data, std::size_t length) override;
    bool Subscribe() override { return true; }
    void Unsubscribe() override {}
    std::string Name() const override { return "CharacteristicConnection"; }
    void SetDeviceName(const std::string& name);

private:
    std::mutex nameLock_;
    std::string deviceName_;
};

}  // namespace bluetooth
}  // namespace libs
