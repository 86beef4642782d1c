/*
 * Turns callbacks into lines of text that a test can wait for and compare in order. The two
 * recorders format what they receive and add it to an EventLog, whose lock lets one thread report
 * while another polls. LinkedConnector joins a connector to a recorder and a broker, so a test
 * awaits the connection before it goes on.
 */
#pragma once

// What the connector and speech engine tests share: a private broker with the fake speech
// service on it, an HTTPS rig for the request-id endpoint, and recorders of the events.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/voice/connector.h"
#include "libs/voice/speech/recognition_event.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/update_server_rig.h"

namespace libs::voice::testing {

// The engine test routes its answers at this path: a 200 with requestId 55 ends as the event "3
// 55", a 500 as "3 0".
constexpr const char* kRequestIdPath = "/tavik-orv-speech-server/voice/v1/requestId";

class EventLog {
public:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // Returns a copy, so the caller can walk or compare it while further events are added.
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Matches a whole event, not a part: "3 5" is not found in a log holding "3 55". Events()
    // takes the lock itself, so it must not be held here.
    bool Has(const std::string& event) const {
        const auto events = Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

class ConnectorRecorder : public ConnectorEvent {
public:
    void OnConnected() override { log.Add("connected"); }
    // The reason is dropped, so tests do not depend on its wording.
    void OnDisconnected(const std::string&) override { log.Add("disconnected"); }
    void OnData(const char* data, std::size_t length) override {
        log.Add("data " + std::string(data, length));
    }
    EventLog log;
};

// Keeps start, process, end and error events ("error <id> <message>").
class RecognitionRecorder : public speech::RecognitionEvent {
public:
    void OnRecognizeError(const std::string& id, const std::string& message) override {
        log.Add("error " + id + " " + message);
    }
    void OnRecognizeStart(const std::string& id) override { log.Add("start " + id); }
    void OnRecognizeProcess(const std::string& id) override { log.Add("process " + id); }
    void OnRecognizeEnd(const std::string& id) override { log.Add("end " + id); }
    void OnVoiceData(const std::string&, const std::uint8_t*, std::size_t length) override {
        // Summed over the calls, so the total does not depend on how the data was split.
        voiceBytes += length;
    }
    void OnDecodedData(const std::string&, const std::uint8_t*, std::size_t length) override {
        decodedBytes += length;
    }
    EventLog log;
    std::size_t voiceBytes = 0;
    std::size_t decodedBytes = 0;
};

// A connector linked to the broker, with its events recorded.
struct LinkedConnector {
    explicit LinkedConnector(const Vorn::Testing::MosquittoBroker& broker)
        : connector(std::make_shared<Connector>()), events(std::make_shared<ConnectorRecorder>()) {
        // The listener is set before Init, so that a connection made at once is still recorded.
        connector->SetListener(events);
        connector->Init(broker.Host(), "00000000000000000000000000000001");
    }
    bool AwaitConnected() const {
        return Vorn::Testing::Eventually([this] { return events->log.Has("connected"); });
    }
    std::shared_ptr<Connector> connector;
    std::shared_ptr<ConnectorRecorder> events;
};

}  // namespace libs::voice::testing
