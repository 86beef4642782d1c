#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/component/message_bus.h"
#include "vorn/subsystem/subsystem.h"

namespace Vorn {

// The built-in message bus. It serves calls from construction to destruction (it has no active
// state); its Stop drops every subscription. Callbacks run without the bus's lock, so they may
// subscribe, unsubscribe and publish on the same bus.
class MessageBusSystem : public Subsystem, public Component::MessageBus {
public:
    struct Slot {
        std::int32_t id = 0;
        Callback callback;
    };

    MessageBusSystem();
    ~MessageBusSystem() override;

    const char* Name() const override;

    using Component::MessageBus::Publish;
    using Component::MessageBus::PublishAsync;
    using Component::MessageBus::Subscribe;
    using Component::MessageBus::UnsubscribeTopic;

    // Throws InvalidArgumentException for an empty callback.
    int Subscribe(const std::string& topic, const Callback& callback) override;
    void Unsubscribe(int id) override;
    void UnsubscribeTopic(const std::string& topic) override;
    void Clear() override;
    void Publish(const std::string& topic, Vorn::Any first, Vorn::Any second) override;
    void PublishAsync(const std::string& topic, Vorn::Any first, Vorn::Any second) override;
    void PublishAsync(const std::string& key1, const std::string& key2, Vorn::Any first,
                      Vorn::Any second) override;

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Stop() override;

private:
    // A topic's slots in the order they were made. A list is never changed once published in
    // subscriptions_: a change builds a new one, so a delivery walks the list it found without
    // the lock and without copying it.
    using SlotList = std::vector<std::shared_ptr<const Slot>>;
    using SharedSlotList = std::shared_ptr<const SlotList>;

    SharedSlotList SlotsOf(const std::string& topic);
    void PostToThreadPool(std::function<void()> delivery);

    std::map<std::string, SharedSlotList, std::less<>> subscriptions_;
    std::mutex busLock_;
    std::int32_t lastId_ = 0;
};

}  // namespace Vorn
