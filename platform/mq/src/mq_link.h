#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "broker_address.h"
#include "vorn/mq/holv_base.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace Holv {
namespace Internal {

struct MosquittoLibrary;

// The largest message the link takes, in bytes. The largest real one is a synthesis result: a
// piece of the spoken reply as 16 kHz 16-bit PCM in Base64. The player makes room for 1 MiB of
// PCM, about 33 s of speech, for a whole reply; sent as one piece that is 1.4 MB of Base64. The
// bound is more than ten times that, over six minutes of speech in one message.
constexpr int kLargestMessageBytes = 16 * 1024 * 1024;

// What a link reports, called on the link's thread.
struct LinkEvents {
    std::function<void(const std::string& clientId, const std::string& inboundTopic)> up;
    std::function<void(int code, const std::string& reason)> down;
    std::function<void(const std::string& message, const Context& context)> data;
};

struct LinkSettings {
    BrokerAddress broker;
    std::string clientId;
    std::string userName;
    // Waits between connection attempts double from the first to the longest.
    std::chrono::milliseconds firstRetry{100};
    std::chrono::milliseconds longestRetry{5000};
};

// One MQTT link on a thread of its own ("MQ link"): connects, subscribes to the inbound topic,
// reports up, down and inbound messages (refusing any over kLargestMessageBytes), and tries again
// after a failure or a loss with a fresh client, so that nothing queued for a lost connection is
// sent later.
class MqLink {
public:
    MqLink(const MosquittoLibrary& mosquitto, LinkSettings settings, LinkEvents events);
    // Stops and joins the thread; must not run on the link's own thread.
    ~MqLink();
    MqLink(const MqLink&) = delete;
    MqLink& operator=(const MqLink&) = delete;

    static std::string InboundTopicOf(const std::string& clientId);

    // No event starts after this returns; the thread leaves soon after.
    void RequestStop();
    bool IsOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // A ResultCode.
    int Publish(const std::string& message, const Context& context);

private:
    void Run();
    void RunOneConnection();
    int Serve(mosquitto* client);
    void Drop(mosquitto* client, int code);
    mosquitto* NewClient();
    bool WaitBeforeRetry();

    static void OnConnect(mosquitto* client, void* self, int code, int flags,
                          const mqtt5__property* properties);
    static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted,
                            const mqtt5__property* properties);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message,
                          const mqtt5__property* properties);

    const MosquittoLibrary& mosquitto_;
    const LinkSettings settings_;
    const LinkEvents events_;
    const std::string inboundTopic_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::chrono::milliseconds retry_;
    int subscribeMid_ = -1;

    std::mutex publishMutex_;  // guards client_ and up_ against the publishing threads
    mosquitto* client_ = nullptr;
    bool up_ = false;

    std::thread thread_;  // last: started once everything above exists
};

}  // namespace Internal
}  // namespace Holv
