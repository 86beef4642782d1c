/*
 * Turns integer and two-part message keys into one topic string, so that subscribing,
 * unsubscribing and publishing meet on the same text. An integer becomes its decimal form and a
 * pair of strings is joined by MakeTopic. The overloads here keep no state: they convert their
 * arguments and call another overload.
 */
#include "vorn/component/message_bus.h"

#include <utility>

namespace Vorn {
namespace Component {

MessageBus::~MessageBus() = default;

// Keys "a" and "b" give "a+b"; an empty second key gives "a" alone, without a trailing plus. A
// single key already spelled "a+b" therefore names the same topic as the pair.
std::string MessageBus::MakeTopic(const std::string& key1, const std::string& key2) {
    return key2.empty() ? key1 : key1 + "+" + key2;
}

int MessageBus::Subscribe(int topic, const Callback& callback) {
    return Subscribe(std::to_string(topic), callback);
}

int MessageBus::Subscribe(const std::string& key1, const std::string& key2,
                          const Callback& callback) {
    return Subscribe(MakeTopic(key1, key2), callback);
}

// 3 and 7 go on as "3" and "7" and become the topic "3+7".
int MessageBus::Subscribe(int key1, int key2, const Callback& callback) {
    return Subscribe(std::to_string(key1), std::to_string(key2), callback);
}

void MessageBus::UnsubscribeTopic(int topic) {
    UnsubscribeTopic(std::to_string(topic));
}

void MessageBus::UnsubscribeTopic(const std::string& key1, const std::string& key2) {
    UnsubscribeTopic(MakeTopic(key1, key2));
}

void MessageBus::UnsubscribeTopic(int key1, int key2) {
    UnsubscribeTopic(std::to_string(key1), std::to_string(key2));
}

void MessageBus::Publish(int topic, Vorn::Any first, Vorn::Any second) {
    Publish(std::to_string(topic), std::move(first), std::move(second));
}

void MessageBus::Publish(const std::string& key1, const std::string& key2, Vorn::Any first,
                         Vorn::Any second) {
    Publish(MakeTopic(key1, key2), std::move(first), std::move(second));
}

void MessageBus::Publish(int key1, int key2, Vorn::Any first, Vorn::Any second) {
    Publish(std::to_string(key1), std::to_string(key2), std::move(first), std::move(second));
}

void MessageBus::PublishAsync(int topic, Vorn::Any first, Vorn::Any second) {
    PublishAsync(std::to_string(topic), std::move(first), std::move(second));
}

void MessageBus::PublishAsync(int key1, int key2, Vorn::Any first, Vorn::Any second) {
    PublishAsync(std::to_string(key1), std::to_string(key2), std::move(first), std::move(second));
}

}  // namespace Component
}  // namespace Vorn
