#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "libs/dongle/hid.h"
#include "libs/dongle/read_interrupter.h"

struct hid_device_;

namespace libs {
namespace dongle {

// A dongle reached through hidapi: found by vendor id, product id and USB interface number, read
// with a 10 ms time-out. Opening, closing, reading and writing may come from different threads:
// reads and writes share the open device, a close waits until none is in progress (and ends a
// read without a time-out), so no call ever reaches a closed device.
class HidDongle : public Hid {
public:
    // Holds the open device; releasing it does not close the device, only Close does.
    struct Handle {
        hid_device_* device = nullptr;
    };

    static constexpr int kReadTimeoutMs = 10;

    HidDongle() = default;
    HidDongle(const HidDongle&) = delete;
    HidDongle& operator=(const HidDongle&) = delete;
    // Closes a device still open and gives back this object's use of hidapi.
    ~HidDongle() override;

    // Opens the first device with the model's ids whose interface number matches the model's
    // interface tag ("mi_03" is interface 3; an empty tag takes the first device).
    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const std::uint8_t* data, std::size_t length) override;
    // Waits at most kReadTimeoutMs.
    int Read(std::uint8_t* buffer, std::size_t length) override;
    // Read with a time-out of the caller's choice, for a reader that wants to wake less often.
    // kNoTimeout waits until a report comes, the device fails or Close is called: Close ends the
    // wait with ReadInterrupter's signal, so the reading thread must not block that signal, and
    // any other signal handled on it ends the read too (-1).
    static constexpr int kNoTimeout = -1;
    int ReadFor(std::uint8_t* buffer, std::size_t length, int timeoutMs);
    std::string LastError() const override;

    virtual std::uint16_t GetVendorId() const = 0;
    virtual std::uint16_t GetProductId() const = 0;
    virtual std::string_view GetInterfaceTag() const = 0;
    virtual bool IsInternal() const = 0;

private:
    std::string OpenPath() const;
    void SetLastError(std::string text);

    // Shared by reads and writes, exclusive for open and close.
    mutable std::shared_mutex deviceMutex_;
    std::shared_ptr<Handle> handle_;
    ReadInterrupter waitingReads_;
    bool hidapiInitialised_ = false;
    mutable std::mutex errorMutex_;
    std::string lastError_;
};

}  // namespace dongle
}  // namespace libs
