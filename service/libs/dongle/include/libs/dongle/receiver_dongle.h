#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "libs/common/receiver/observer.h"
#include "libs/common/receiver/receiver.h"
#include "libs/dongle/hid_dongle.h"

namespace libs {
namespace dongle {

// Reads the current dongle's input reports on a reader thread and hands each report's payload
// to the receivers registered for the kind its command byte selects.
class ReceiverDongle : public common::receiver::Receiver, public common::receiver::Observer {
public:
    static constexpr std::size_t kReportSize = 64;
    // After a failing read (the dongle was unplugged) the reader waits this long before it reads
    // again, unless listening stops first.
    static constexpr std::chrono::milliseconds kDefaultReadErrorPause{500};

    ReceiverDongle() = default;
    ~ReceiverDongle() override;

    // Closes and drops the current dongle, then installs this one (not opened here).
    void SetDongle(std::shared_ptr<HidDongle> dongle);
    std::weak_ptr<HidDongle> GetDongle() const;
    bool HasDongle() const;
    bool IsStopped() const { return stopped_.load(); }

    // Opens the installed dongle when needed and starts the reader; false when a reader already
    // runs, no dongle is installed or it does not open.
    bool StartListen();
    // Closes and drops the dongle and joins the reader. The reader waits up to a second for each
    // report, so a silent pen wakes it about once a second; closing the dongle ends that wait
    // early, and its time-out ends it where the library's wait outlasts the close's signal.
    void StopListen();

    // Set before StartListen.
    void SetReadErrorPause(std::chrono::milliseconds pause) { readErrorPause_ = pause; }

    // One input report: byte 3 selects the kind, the payload from byte 4 on goes to the
    // receivers of that kind. A report shorter than 4 bytes or without the AA BB CC header is
    // dropped.
    void Receive(const std::uint8_t* report, std::size_t length) override;
    // Passes the text to every registered receiver.
    void Notify(const char* text, std::size_t length) override;
    Type GetType() const override { return Type::None; }

private:
    void CloseDongle();
    void ReadLoop();
    void RunReadLoop();
    void DeliverReport(const std::uint8_t* report);
    void PauseAfterReadError();

    // Serialises StartListen and StopListen, so a new reader never starts before the old one
    // has been joined.
    std::mutex listenMutex_;
    // Guards the current dongle. The reader reads outside it; a close waits for the read in
    // progress through the dongle's own lock.
    mutable std::mutex mutex_;
    std::shared_ptr<HidDongle> dongle_;
    std::thread reader_;
    std::atomic<bool> stopped_{true};
    std::chrono::milliseconds readErrorPause_{kDefaultReadErrorPause};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
};

}  // namespace dongle
}  // namespace libs
