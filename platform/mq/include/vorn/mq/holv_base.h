#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The message-queue client of the speech service, over MQTT 5 (libmosquitto). The process keeps one
// link: Init starts it (replacing a running one), Terminate ends it. The link runs on a thread of
// its own ("MQ link"), which connects, reconnects after a loss and calls the three callbacks; a
// callback must return (it must not wait for the link to end).
//
// On the wire (docs/speech_service.md): the client id is Init's first identity text, the user name
// the application id; every message is published with QoS 1 to the context's topic, carrying the
// client's inbound topic "orv/speech/client/<client id>" as response topic and the context id as
// correlation data; the client subscribes to its inbound topic with QoS 1 and reports the link as
// up once the broker has granted that subscription.
namespace Holv {

// What kind of client connects. Accepted and not sent.
enum PLATFORM_TYPE : int {
    PLATFORM_TYPE_UNKNOWN = 0,
    PLATFORM_TYPE_DESKTOP = 1,
};

// What travels with one message: its id, the topic, and two numbers that this client leaves alone.
struct Context {
    std::string id;
    std::string topic;
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// Result codes of SendData.
enum ResultCode : int {
    kResultOk = 0,
    kResultNotConnected = 1,  // no link is up: nothing was sent
    kResultRefused = 2,       // the message could not be queued (bad topic, too large, ...)
};

struct BaseResponse {
    int resultCode = kResultOk;
    std::string message;
};

// Link up: the client id and the inbound topic.
using ConnectCallBack = void (*)(const std::string& clientId, const std::string& inboundTopic);
// Link down after it was up: a code (the library's error number, 0 for an orderly close) and a
// reason text.
using DisconnectCallback = void (*)(int code, const std::string& reason);
// One message on the inbound topic: its text, and a context with the topic and the correlation
// data (empty when the sender gave none).
using DefaultDataCallback = void (*)(const std::string& message, const Context& context);

// The callbacks in force for the link's next events; null ignores them.
void SetConnectCallBack(ConnectCallBack callback);
void SetDisconnectCallback(DisconnectCallback callback);
void SetDefaultDataCallback(DefaultDataCallback callback);

// Starts the link to `host` ("name:port"). `clientId` names the client at the broker and in its
// inbound topic (letters, digits, "-" and "_" only); `applicationId` is its user name.
// `sessionText`, `extraText`, `platform` and `tailText` are accepted and not sent. False (and no
// link) for a host without a valid port, a client id that is empty or not a topic level, or when
// the MQTT library (opened by the first Init) cannot be loaded; a broker that cannot be reached is
// not a failure: the link keeps trying.
bool Init(const std::string& host, const std::string& applicationId, const std::string& clientId,
          const std::string& sessionText, const std::string& extraText, PLATFORM_TYPE platform,
          const std::string& tailText);

// Publishes `message` on the link that is up. Safe from any thread, the link's own included. The
// response's code is kResultOk when the message was handed to the link.
std::shared_ptr<BaseResponse> SendData(const std::string& message, const Context& context);

// Ends the link: no callback starts after it returns. Called on the link's own thread (from a
// callback), it does not wait for that thread, which then leaves after the callback; the next
// Init or Terminate, or the end of the process, joins it.
void Terminate();

}  // namespace Holv
