/*
 * Keeps a table of receivers by type and passes payloads and notices on to them. The table holds
 * weak references, so registering does not keep a receiver alive. Dispatch and NotifyAll collect
 * the live receivers under the mutex and call them after it is released, so a receiver may
 * register another from inside its call.
 */
#include "libs/common/receiver/observer.h"

namespace libs {
namespace common {
namespace receiver {

Observer::~Observer() {
    std::lock_guard<std::mutex> lock(mutex_);
    receivers_.clear();
}

void Observer::AddReceiver(Receiver::Type type, const std::shared_ptr<Receiver>& receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dead entries are removed only here, which keeps the table from growing as receivers come and
    // go.
    for (auto entry = receivers_.begin(); entry != receivers_.end();) {
        entry = entry->second.expired() ? receivers_.erase(entry) : std::next(entry);
    }
    // A multimap inserts after the entries of an equal key, which keeps registration order.
    receivers_.emplace(type, receiver);
}

// The shared pointers returned keep the receivers alive while they are being called, even if their
// owners let go meanwhile.
std::vector<std::shared_ptr<Receiver>> Observer::ReceiversOf(Receiver::Type type) const {
    std::vector<std::shared_ptr<Receiver>> live;
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = receivers_.equal_range(type);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (auto receiver = entry->second.lock()) {
            live.push_back(std::move(receiver));
        }
    }
    return live;
}

// A receiver registered under two types appears twice, so NotifyAll notifies it twice.
std::vector<std::shared_ptr<Receiver>> Observer::AllReceivers() const {
    std::vector<std::shared_ptr<Receiver>> live;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : receivers_) {
        if (auto receiver = entry.second.lock()) {
            live.push_back(std::move(receiver));
        }
    }
    return live;
}

// Counts expired entries too, until the next AddReceiver sweeps them out.
std::size_t Observer::EntryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivers_.size();
}

void Observer::Dispatch(Receiver::Type type, const std::uint8_t* payload,
                        std::size_t length) const {
    for (const auto& receiver : ReceiversOf(type)) {
        receiver->Receive(payload, length);
    }
}

void Observer::NotifyAll(const char* text, std::size_t length) const {
    for (const auto& receiver : AllReceivers()) {
        receiver->Notify(text, length);
    }
}

}  // namespace receiver
}  // namespace common
}  // namespace libs
