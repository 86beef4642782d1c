/*
 * Runs an MQTT 5 client that stands in for the speech service. The constructor connects, starts
 * mosquitto's network thread and returns once the subscription is acknowledged. From then on that
 * thread delivers each message to OnMessage, which records it, wakes the waiters and publishes the
 * responder's answer. The recorded messages, the responder and the subscribed flag are shared with
 * the caller's threads and guarded by mutex_; changed_ signals new messages and the subscription.
 */
#include "vorn/speech_service/fake_speech_service.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>
#include <stdexcept>

namespace Vorn::Testing {
namespace {

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The library hands out an allocated copy that has to be freed here. A property that is absent
// gives an empty string.
std::string ReadStringProperty(const mqtt5__property* properties, int id) {
    char* value = nullptr;
    if (mosquitto_property_read_string(properties, id, &value, false) == nullptr ||
        value == nullptr) {
        return {};
    }
    std::string text(value);
    free(value);
    return text;
}

std::string ReadBinaryProperty(const mqtt5__property* properties, int id) {
    void* value = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, id, &value, &length, false) == nullptr ||
        value == nullptr) {
        return {};
    }
    // Correlation data may hold zero bytes, so the length is passed explicitly.
    std::string bytes(static_cast<const char*>(value), length);
    free(value);
    return bytes;
}

}  // namespace

FakeSpeechService::FakeSpeechService(int brokerPort, const std::string& topic) : topic_(topic) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        throw std::runtime_error("no MQTT client for the fake speech service");
    }
    // The protocol version and callbacks are set before connecting, so the connection is made as
    // MQTT 5 and no early event is missed.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(client_, &FakeSpeechService::OnConnect);
    mosquitto_subscribe_v5_callback_set(client_, &FakeSpeechService::OnSubscribe);
    mosquitto_message_v5_callback_set(client_, &FakeSpeechService::OnMessage);
    if (mosquitto_connect(client_, "127.0.0.1", brokerPort, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(client_);
        throw std::runtime_error("the fake speech service cannot reach the broker");
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return subscribed_; })) {
        // The mutex must be free before the network thread is stopped, because a callback waiting
        // for it would keep that thread from ending. Cleanup is done by hand since the destructor
        // does not run when a constructor throws.
        lock.unlock();
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
        throw std::runtime_error("the fake speech service could not subscribe");
    }
}

FakeSpeechService::~FakeSpeechService() {
    // Disconnecting lets the network thread finish, loop_stop waits for it, and only then is the
    // client destroyed, so no callback can reach a dead object.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

void FakeSpeechService::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

bool FakeSpeechService::Publish(const std::string& topic, const std::string& text,
                                const std::string& correlation) {
    mosquitto_property* properties = nullptr;
    if (!correlation.empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                      static_cast<uint16_t>(correlation.size()));
    }
    const int code =
        mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(text.size()),
                             text.data(), 1, false, properties);
    mosquitto_property_free_all(&properties);
    // True means the client library accepted the message, not that the broker has acknowledged it.
    return code == MOSQ_ERR_SUCCESS;
}

std::vector<SpeechMessage> FakeSpeechService::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void FakeSpeechService::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

bool FakeSpeechService::WaitForMessages(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so messages received earlier count too, back to the
    // last Clear.
    return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
}

void FakeSpeechService::OnConnect(mosquitto* client, void* self, int code, int,
                                  const mqtt5__property*) {
    auto* service = static_cast<FakeSpeechService*>(self);
    if (code == 0) {
        // Runs on each successful connection. The session is a clean one, so after a reconnect the
        // subscription has to be made again.
        mosquitto_subscribe_v5(client, nullptr, service->topic_.c_str(), 1, 0, nullptr);
    }
}

void FakeSpeechService::OnSubscribe(mosquitto*, void* self, int, int, const int*,
                                    const mqtt5__property*) {
    auto* service = static_cast<FakeSpeechService*>(self);
    std::lock_guard<std::mutex> lock(service->mutex_);
    service->subscribed_ = true;
    service->changed_.notify_all();
}

void FakeSpeechService::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                                  const mqtt5__property* properties) {
    auto* service = static_cast<FakeSpeechService*>(self);
    SpeechMessage recorded;
    // Taken first, so that reading the message does not delay the time stamp.
    recorded.receivedAtNs = SteadyNowNs();
    recorded.topic = message->topic != nullptr ? message->topic : "";
    if (message->payload != nullptr && message->payloadlen > 0) {
        // The payload is not null-terminated; its length decides how much is copied.
        recorded.text.assign(static_cast<const char*>(message->payload),
                             static_cast<std::size_t>(message->payloadlen));
    }
    recorded.responseTopic = ReadStringProperty(properties, MQTT_PROP_RESPONSE_TOPIC);
    recorded.correlation = ReadBinaryProperty(properties, MQTT_PROP_CORRELATION_DATA);
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(service->mutex_);
        service->messages_.push_back(recorded);
        // Copying the responder lets it run without the mutex, so it may itself call Messages or
        // SetResponder without a deadlock.
        responder = service->responder_;
        service->changed_.notify_all();
    }
    // The message is already recorded, so WaitForMessages can return before the answer is sent.
    // The responder runs on the network thread, and a slow one holds up the messages behind it.
    if (responder && !recorded.responseTopic.empty()) {
        if (const auto answer = responder(recorded)) {
            // The correlation data goes back unchanged so that the sender can match the answer to
            // its request.
            service->Publish(recorded.responseTopic, *answer, recorded.correlation);
        }
    }
}

}  // namespace Vorn::Testing
