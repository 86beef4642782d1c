#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace Vorn::Testing {

// One message the fake speech service received.
struct SpeechMessage {
    std::string topic;
    std::string text;
    std::string responseTopic;      // empty when the sender gave none
    std::string correlation;        // empty when the sender gave none
    std::int64_t receivedAtNs = 0;  // steady clock
};

// The speech service's side of the message queue: subscribes to the topic the clients send to,
// records every message, and answers a message on its response topic with what the responder
// gives. Throws std::runtime_error when it cannot subscribe at the broker.
class FakeSpeechService {
public:
    // Gives the answer to one message, or nothing for no answer.
    using Responder = std::function<std::optional<std::string>(const SpeechMessage&)>;

    explicit FakeSpeechService(int brokerPort, const std::string& topic = "orv/speech/server/data");
    ~FakeSpeechService();
    FakeSpeechService(const FakeSpeechService&) = delete;
    FakeSpeechService& operator=(const FakeSpeechService&) = delete;

    void SetResponder(Responder responder);
    // Publishes text to a topic (QoS 1), as the service does when it answers.
    bool Publish(const std::string& topic, const std::string& text,
                 const std::string& correlation = "");

    std::vector<SpeechMessage> Messages() const;
    void Clear();
    // Waits until at least count messages arrived; false when they did not within the limit.
    bool WaitForMessages(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    static void OnConnect(mosquitto* client, void* self, int code, int flags,
                          const mqtt5__property* properties);
    static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted,
                            const mqtt5__property* properties);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message,
                          const mqtt5__property* properties);

    std::string topic_;
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<SpeechMessage> messages_;
    Responder responder_;
};

}  // namespace Vorn::Testing
