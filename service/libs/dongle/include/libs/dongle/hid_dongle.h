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
// reads and writes share the open device, a close waits until none is in progress (and wakes a
// reader's long wait), so no call ever reaches a closed device.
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
    // Waits at most kReportWaitMs for a report, for a reader that wants to wake seldom: 0 when
    // none came. Close ends the wait at once with ReadInterrupter's signal where the library's
    // wait ends at a signal (the reading thread must not block it, and any other signal handled
    // on it ends the wait too: -1); where the wait goes on through the signal, its time-out ends
    // it, so a close never hangs on how the library waits.
    static constexpr int kReportWaitMs = 1000;
    int WaitForReport(std::uint8_t* buffer, std::size_t length);
    std::string LastError() const override;

    virtual std::uint16_t GetVendorId() const = 0;
    virtual std::uint16_t GetProductId() const = 0;
    virtual std::string_view GetInterfaceTag() const = 0;
    virtual bool IsInternal() const = 0;

private:
    std::string OpenPath() const;
    int ReadOpenDevice(std::uint8_t* buffer, std::size_t length, int timeoutMs);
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
