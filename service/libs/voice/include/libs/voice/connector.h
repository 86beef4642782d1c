#pragma once

#include <memory>
#include <string>

#include "libs/voice/connector_event.h"

namespace libs {
namespace voice {

// The voice assistant's link to the speech service over the message queue (docs/speech_service.md).
// The process has at most one live connector: constructing one makes it the one the queue's
// events go to; destroying it ends the link and withdraws it, unless a newer connector has taken
// its place, which it leaves alone. Its owner may release it on any thread, the queue's own
// included.
class Connector {
public:
    // Every message goes to this topic.
    static constexpr const char* kTopic = "orv/speech/server/data";

    Connector();
    ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    // Starts the link to `host` ("name:port", the setting HOLV.HOST) as application
    // `applicationId` (HOLV.APPID). Link-up is reported later through OnConnected. False when the
    // settings cannot be used.
    bool Init(const std::string& host, const std::string& applicationId);
    // Sends one text message with a fresh context id; true when the live link took it. Safe from
    // several threads at once.
    bool SendData(const std::string& text);
    void SetListener(std::weak_ptr<ConnectorEvent> listener);
    // Ends the link now when this connector owns it, as destruction would: no callback starts
    // after it returns, and on any thread but the queue's own it first waits for a running one.
    void Close();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace voice
}  // namespace libs
