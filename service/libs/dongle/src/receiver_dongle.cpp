/*
 * Runs the reader thread that turns a dongle's reports into calls to the registered receivers.
 * StartListen opens the dongle and starts ReadLoop, which fetches the current dongle before each
 * read and passes full-size reports through DeliverReport and Receive to Dispatch. A failed read
 * instead sends the dongle's error text through Notify and pauses. StopListen sets stopped_ first,
 * then wakes the pause and closes the dongle, which ends the reader's wait, and joins the thread
 * last.
 */
#include "libs/dongle/receiver_dongle.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "libs/common/packer/frame.h"
#include "libs/dongle/command_to_receiver_type.h"
#include "libs/dongle/read_interrupter.h"
#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace libs {
namespace dongle {

namespace {

constexpr std::size_t kCommandByte = 3;

bool HasFrameHeader(const std::uint8_t* report) {
    return std::equal(std::begin(common::packer::kFrameHeader),
                      std::end(common::packer::kFrameHeader), report);
}

}  // namespace

ReceiverDongle::~ReceiverDongle() {
    StopListen();
}

void ReceiverDongle::CloseDongle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dongle_) {
        dongle_->Close();
        dongle_.reset();
    }
}

void ReceiverDongle::SetDongle(std::shared_ptr<HidDongle> dongle) {
    // CloseDongle locks mutex_ itself, so the lock below can be taken only after it returns.
    CloseDongle();
    std::lock_guard<std::mutex> lock(mutex_);
    dongle_ = std::move(dongle);
}

std::weak_ptr<HidDongle> ReceiverDongle::GetDongle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dongle_;
}

bool ReceiverDongle::HasDongle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dongle_ != nullptr;
}

bool ReceiverDongle::StartListen() {
    std::lock_guard<std::mutex> listening(listenMutex_);
    // Claims the running state in one step; the failure path below has to set the flag back, or
    // later starts would be refused.
    if (!stopped_.exchange(false)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dongle_ || !(dongle_->IsOpen() || dongle_->Open())) {
        stopped_ = true;
        return false;
    }
    reader_ = std::thread(&ReceiverDongle::ReadLoop, this);
    return true;
}

void ReceiverDongle::StopListen() {
    std::lock_guard<std::mutex> listening(listenMutex_);
    if (stopped_.exchange(true)) {
        return;
    }
    {
        // Taken so that a reader about to pause sees the flag or is woken.
        std::lock_guard<std::mutex> pause(pauseMutex_);
    }
    pauseWake_.notify_all();
    CloseDongle();
    if (reader_.joinable()) {
        reader_.join();
    }
}

void ReceiverDongle::ReadLoop() {
    Vorn::SetCurrentThreadName("DongleReader");
    ReadInterrupter::KeepProcessSignalsAway();
    // An exception that left the thread function would terminate the process.
    try {
        RunReadLoop();
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::dongle::ReceiverDongle::ReadLoop", Vorn::LogError)
            << "dongle reader ended: " << e.what();
    } catch (...) {
        VORN_HOOK_LOG("libs::dongle::ReceiverDongle::ReadLoop", Vorn::LogError)
            << "dongle reader ended by an unknown exception";
    }
}

void ReceiverDongle::RunReadLoop() {
    // One byte more than a report, so that a longer report shows as such and is dropped.
    std::array<std::uint8_t, kReportSize + 1> buffer{};
    for (;;) {
        // The shared copy keeps the object alive during the read. Holding mutex_ through the wait
        // instead would keep CloseDongle from reaching Close, which is what wakes the reader.
        std::shared_ptr<HidDongle> dongle;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dongle = dongle_;
        }
        if (!dongle) {
            return;
        }
        const int count = dongle->WaitForReport(buffer.data(), buffer.size());
        // A time-out (0) or a report of another size falls through and is dropped without counting
        // as an error.
        if (count == static_cast<int>(kReportSize)) {
            DeliverReport(buffer.data());
            continue;
        }
        // Tested before the error branch, so that a read cut short by StopListen's close ends the
        // loop without a notification or a pause.
        if (stopped_) {
            return;
        }
        if (count == -1) {
            const std::string error = dongle->LastError();
            Notify(error.data(), error.size());
            PauseAfterReadError();
        }
    }
}

void ReceiverDongle::DeliverReport(const std::uint8_t* report) {
    // A receiver that throws loses its report, not the reader.
    try {
        Receive(report, kReportSize);
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::dongle::ReceiverDongle::ReadLoop", Vorn::LogFailure)
            << "a receiver failed on a report: " << e.what();
    } catch (...) {
        VORN_HOOK_LOG("libs::dongle::ReceiverDongle::ReadLoop", Vorn::LogFailure)
            << "a receiver failed on a report";
    }
}

void ReceiverDongle::PauseAfterReadError() {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    // The predicate covers a stop that came before the wait as well as a spurious wake-up.
    pauseWake_.wait_for(lock, readErrorPause_, [this] { return stopped_.load(); });
}

void ReceiverDongle::Receive(const std::uint8_t* report, std::size_t length) {
    // The length test must precede the header comparison, which reads the leading bytes without a
    // bound of its own.
    if (report == nullptr || length <= kCommandByte || !HasFrameHeader(report)) {
        return;
    }
    // For a 64-byte report the receivers get bytes 4 to 63, 60 in all; a 4-byte report gives them
    // a length of 0.
    Dispatch(CommandToReceiverType(report[kCommandByte]), report + kCommandByte + 1,
             length - kCommandByte - 1);
}

void ReceiverDongle::Notify(const char* text, std::size_t length) {
    NotifyAll(text, length);
}

}  // namespace dongle
}  // namespace libs
