#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/common/receiver/receiver.h"

namespace libs {
namespace common {
namespace receiver {

// Keeps the receivers registered per kind, without keeping them alive, and hands a payload to
// the live receivers of its kind in registration order. Safe to use from several threads; the
// receivers are called outside the lock.
class Observer {
public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual ~Observer();

    // Appends the receiver after the others of its kind. Entries of receivers that no longer
    // exist are dropped here, so repeated registrations of short-lived receivers do not pile up.
    virtual void AddReceiver(Receiver::Type type, const std::shared_ptr<Receiver>& receiver);

    // The live receivers of one kind, in registration order.
    std::vector<std::shared_ptr<Receiver>> ReceiversOf(Receiver::Type type) const;
    // Every live receiver, of any kind.
    std::vector<std::shared_ptr<Receiver>> AllReceivers() const;
    // How many entries the table holds, live or not.
    std::size_t EntryCount() const;

protected:
    // Calls Receive of every live receiver of the kind with the payload.
    void Dispatch(Receiver::Type type, const std::uint8_t* payload, std::size_t length) const;
    // Calls Notify of every live receiver.
    void NotifyAll(const char* text, std::size_t length) const;

private:
    mutable std::mutex mutex_;
    std::multimap<Receiver::Type, std::weak_ptr<Receiver>> receivers_;
};

}  // namespace receiver
}  // namespace common
}  // namespace libs
