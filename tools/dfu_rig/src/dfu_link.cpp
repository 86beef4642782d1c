/*
 * Send runs Carry on the caller's thread and queues any response; the delivery thread takes
 * responses in order and hands each to Deliver. lock_ guards the queue, counters and stop flag but
 * is held during neither call, so a receiver may call Send from within a delivery. After Close,
 * sends are still carried but nothing is delivered.
 */
#include "dfu_rig/dfu_link.h"

#include "vorn/thread/thread_name.h"

namespace dfu_rig {

DfuLink::DfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target)
    : target_(std::move(target)) {}

DfuLink::~DfuLink() {
    Close();
}

void DfuLink::Close() {
    {
        // Set under the lock, so the loop cannot miss the wake-up between testing the flag and
        // going to sleep.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (deliverer_.joinable()) {
        deliverer_.join();
    }
}

bool DfuLink::Send(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Refused sends count too: after FailSendsFrom(3), two sends are carried and the third
        // returns false before Carry. A limit of 0 refuses none.
        ++sends_;
        if (failFrom_ != 0 && sends_ >= failFrom_) {
            return false;
        }
        if (!deliverer_.joinable() && !stopping_) {
            deliverer_ = std::thread([this] { DeliveryLoop(); });
        }
    }
    std::uint64_t bytes = 0;
    std::optional<std::vector<std::uint8_t>> response;
    const bool carried = Carry(*object, bytes, response);
    {
        std::lock_guard<std::mutex> guard(lock_);
        linkBytes_ += bytes;
        if (response) {
            responses_.push_back(std::move(*response));
        }
    }
    wake_.notify_all();
    return carried;
}

void DfuLink::FailSendsFrom(std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    failFrom_ = n;
}

std::uint64_t DfuLink::LinkBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return linkBytes_;
}

std::size_t DfuLink::Sends() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sends_;
}

void DfuLink::DeliveryLoop() {
    Vorn::SetCurrentThreadName("DFU link rig");
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !responses_.empty(); });
        if (stopping_) {
            return;
        }
        std::vector<std::uint8_t> response = std::move(responses_.front());
        responses_.pop_front();
        lock.unlock();
        try {
            Deliver(response);
        } catch (...) {
            // A receiver that throws loses its response, as on a real link; the thread goes on.
        }
        lock.lock();
    }
}

}  // namespace dfu_rig
