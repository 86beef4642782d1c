#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/common/receiver/receiver.h"
#include "vorn/ble/central.h"

namespace libs {
namespace bluetooth {

using ReceiverType = common::receiver::Receiver::Type;
// A payload for the receivers of one kind; valid only during the call.
using DataCallback =
    std::function<void(const std::uint8_t* data, std::size_t length, ReceiverType)>;

// One of the pen's GATT characteristics: turns its notified values into receiver payloads and
// writes outgoing bytes to it. The library characteristic may be missing (the pen lacks it).
class Characteristic : public std::enable_shared_from_this<Characteristic> {
public:
    explicit Characteristic(std::shared_ptr<Vorn::Ble::Characteristic> characteristic)
        : characteristic_(std::move(characteristic)) {}
    virtual ~Characteristic() = default;

    virtual void OnValue(const std::uint8_t* data, std::size_t length) = 0;
    // False without a library characteristic or when notifications cannot be turned on.
    virtual bool Subscribe();
    virtual void Unsubscribe();
    // Reads the value and hands it to OnValue; false when there is nothing to read or it fails.
    virtual bool Query() { return false; }
    // False when there is no library characteristic or the write fails.
    virtual bool Write(const std::uint8_t* data, std::size_t length);
    virtual std::string Name() const = 0;

    void SetDataCallback(DataCallback callback) { callback_ = std::move(callback); }

protected:
    using LibraryWrite = void (Vorn::Ble::Characteristic::*)(const Vorn::Ble::Bytes&);
    // Writes with the library's write of the given kind; false without a library characteristic
    // or when the write fails (logged).
    bool WriteWith(LibraryWrite write, const std::uint8_t* data, std::size_t length);
    void Deliver(const std::uint8_t* data, std::size_t length, ReceiverType type) const;
    const std::shared_ptr<Vorn::Ble::Characteristic>& Library() const { return characteristic_; }

private:
    std::shared_ptr<Vorn::Ble::Characteristic> characteristic_;
    DataCallback callback_;
};

}  // namespace bluetooth
}  // namespace libs
