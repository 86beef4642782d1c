/*
 * Wraps one library characteristic: subscribing leads its values to OnValue, writing sends bytes,
 * and Deliver passes results to the data callback. Without a library object, subscribing and
 * writing return false and unsubscribing does nothing. A BleException from the library is logged
 * here and does not reach the caller.
 */
#include "libs/ble/characteristic.h"

#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"

namespace libs {
namespace bluetooth {

bool Characteristic::Subscribe() {
    if (!characteristic_)
        return false;
    // A value that arrives after this object is gone is dropped. The object must be owned by a
    // shared_ptr, or the weak pointer is empty and no value gets through.
    std::weak_ptr<Characteristic> weakSelf = weak_from_this();
    try {
        characteristic_->Subscribe([weakSelf](const Vorn::Ble::Bytes& value) {
            if (auto self = weakSelf.lock())
                self->OnValue(value.data(), value.size());
        });
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::Characteristic::Subscribe", Vorn::LogFailure)
            << "Subscribe [" << Name() << "], failed : " << e.Message() << "Debug " << e.what();
        return false;
    }
    return true;
}

void Characteristic::Unsubscribe() {
    if (!characteristic_)
        return;
    try {
        characteristic_->Unsubscribe();
    } catch (const Vorn::Ble::BleException& e) {
        // The pen may be gone already; nothing is left to undo then.
        VORN_HOOK_LOG("libs::bluetooth::Characteristic::Unsubscribe", Vorn::LogInfo)
            << "Unsubscribe [" << Name() << "] failed : " << e.what();
    }
}

bool Characteristic::Write(const std::uint8_t* data, std::size_t length) {
    return WriteWith(&Vorn::Ble::Characteristic::Write, data, length);
}

// The member pointer picks the library call, so writes with and without response share one error
// path. True means that the call did not throw.
bool Characteristic::WriteWith(LibraryWrite write, const std::uint8_t* data, std::size_t length) {
    if (!characteristic_)
        return false;
    try {
        ((*characteristic_).*write)(Vorn::Ble::Bytes(data, data + length));
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::Characteristic::Write", Vorn::LogFailure)
            << "[" << Name() << "] write failed."
            << ", Error" << e.Message() << ", Debug : " << e.what();
        return false;
    }
    return true;
}

// Reads callback_ without a lock, so it has to be set before Subscribe lets values in.
void Characteristic::Deliver(const std::uint8_t* data, std::size_t length,
                             ReceiverType type) const {
    if (callback_)
        callback_(data, length, type);
}

}  // namespace bluetooth
}  // namespace libs
