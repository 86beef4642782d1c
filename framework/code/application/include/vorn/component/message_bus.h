#pragma once

#include <functional>
#include <string>

#include "vorn/foundation/any.h"

namespace Vorn {
namespace Component {

// The in-process publish and subscribe channel, keyed by text topics, as other code sees it.
//
// The integer forms use the decimal text of their keys; the two-key forms join their keys with
// MakeTopic, so Subscribe("a", "b", ...) and Subscribe("a+b", ...) name the same topic.
class MessageBus {
public:
    // Receives private copies of the two published values.
    using Callback = std::function<void(Vorn::Any first, Vorn::Any second)>;

    virtual ~MessageBus();

    // Returns the subscription's id: 1 for the first one of a bus, then counting up, never reused.
    virtual int Subscribe(const std::string& topic, const Callback& callback) = 0;
    virtual int Subscribe(int topic, const Callback& callback);
    virtual int Subscribe(const std::string& key1, const std::string& key2,
                          const Callback& callback);
    virtual int Subscribe(int key1, int key2, const Callback& callback);
    // Removes the subscription with that id; an unknown id changes nothing.
    virtual void Unsubscribe(int id) = 0;
    // Removes every subscription of the topic.
    virtual void UnsubscribeTopic(const std::string& topic) = 0;
    virtual void UnsubscribeTopic(int topic);
    virtual void UnsubscribeTopic(const std::string& key1, const std::string& key2);
    virtual void UnsubscribeTopic(int key1, int key2);
    // Removes every subscription; ids keep counting.
    virtual void Clear() = 0;
    // Calls the topic's callbacks on the caller's thread, in the order of subscription, before
    // returning. A callback's exception ends the pass and reaches the caller.
    virtual void Publish(const std::string& topic, Vorn::Any first, Vorn::Any second) = 0;
    virtual void Publish(int topic, Vorn::Any first, Vorn::Any second);
    virtual void Publish(const std::string& key1, const std::string& key2, Vorn::Any first,
                         Vorn::Any second);
    virtual void Publish(int key1, int key2, Vorn::Any first, Vorn::Any second);
    // Delivers as Publish does, later, on a worker of the shared thread pool. The caller is never
    // told whether or when that happened, nor of a callback's exception.
    virtual void PublishAsync(const std::string& topic, Vorn::Any first, Vorn::Any second) = 0;
    virtual void PublishAsync(int topic, Vorn::Any first, Vorn::Any second);
    virtual void PublishAsync(const std::string& key1, const std::string& key2, Vorn::Any first,
                              Vorn::Any second) = 0;
    virtual void PublishAsync(int key1, int key2, Vorn::Any first, Vorn::Any second);

    // key1, followed by "+" and key2 when key2 is not empty.
    static std::string MakeTopic(const std::string& key1, const std::string& key2);
};

}  // namespace Component
}  // namespace Vorn
