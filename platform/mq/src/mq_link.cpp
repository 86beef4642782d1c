/*
 * Keeps an MQTT connection going on a dedicated thread and lets other threads publish through it.
 * The thread loops over connections: it makes a client, serves it until an error or a stop,
 * destroys it and waits before the next try. The library's callbacks run inside the serving loop,
 * on that same thread, and take the link from connected to subscribed to up. The client pointer
 * and the up flag are shared with publishers under one mutex, which is released before an event is
 * called. A stop sets a flag, then wakes whichever wait the thread is in.
 */
#include "mq_link.h"

#include <mqtt_protocol.h>

#include <algorithm>
#include <mutex>

#include "mosquitto_library.h"
#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Holv {
namespace Internal {
namespace {

constexpr const char* kLogName = "Holv::MqLink";
// Used for publishing and for subscribing, and also the highest grant that OnSubscribe accepts.
constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// How long one pass of the client's loop may wait for traffic while the link serves. The loop
// wakes sooner on its own for traffic, for a message queued from another thread, and when the
// keep-alive is due; a stop wakes it by queueing the close. So an idle link sleeps.
constexpr int kServeWaitMs = kKeepAliveSeconds * 1000;
// How long one pass of an orderly close may wait, and how many passes it gets before the client
// is dropped anyway.
constexpr int kCloseWaitMs = 50;
// Ten passes of 50 ms bound the waiting in a close to about half a second.
constexpr int kClosePasses = 10;

// The properties every published message carries; freed with the object.
class PublishProperties {
public:
    PublishProperties(const MosquittoLibrary& mosquitto, const std::string& responseTopic,
                      const std::string& correlation)
        : mosquitto_(mosquitto) {
        mosquitto_.property_add_string(&list_, MQTT_PROP_RESPONSE_TOPIC, responseTopic.c_str());
        if (!correlation.empty()) {
            // MQTT gives binary data a 16-bit length, so an id longer than 65535 bytes is cut to
            // that size.
            mosquitto_.property_add_binary(
                &list_, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                static_cast<uint16_t>(std::min<std::size_t>(correlation.size(), UINT16_MAX)));
        }
    }
    ~PublishProperties() { mosquitto_.property_free_all(&list_); }
    // The object owns the list, and a copy would free it a second time.
    PublishProperties(const PublishProperties&) = delete;
    PublishProperties& operator=(const PublishProperties&) = delete;

    const mosquitto_property* Get() const { return list_; }

private:
    const MosquittoLibrary& mosquitto_;
    mosquitto_property* list_ = nullptr;
};

// The library hands out an allocated copy of the data, which is released here with free. A message
// without correlation data gives an empty string.
std::string CorrelationOf(const MosquittoLibrary& mosquitto, const mosquitto_property* properties) {
    void* value = nullptr;
    uint16_t length = 0;
    if (mosquitto.property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &value, &length,
                                       false) == nullptr ||
        value == nullptr) {
        return {};
    }
    std::string text(static_cast<const char*>(value), length);
    free(value);
    return text;
}

}  // namespace

// The topic is built from settings_, not from the parameter, which has been moved from by then.
// This relies on settings_ being declared before inboundTopic_.
MqLink::MqLink(const MosquittoLibrary& mosquitto, LinkSettings settings, LinkEvents events)
    : mosquitto_(mosquitto),
      settings_(std::move(settings)),
      events_(std::move(events)),
      inboundTopic_(InboundTopicOf(settings_.clientId)),
      retry_(settings_.firstRetry) {
    thread_ = std::thread([this] { Run(); });
}

MqLink::~MqLink() {
    // Without the stop the thread would go on reconnecting and the join would not return.
    RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The id is appended as it is, so it must be a single topic level, which Init checks: "pen-1"
// gives "orv/speech/client/pen-1".
std::string MqLink::InboundTopicOf(const std::string& clientId) {
    return "orv/speech/client/" + clientId;
}

void MqLink::RequestStop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the retry wait's
        // check of the flag and its sleep.
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The close queued here wakes a client's loop that waits for traffic; a client made after
    // this sees the flag before it waits.
    std::lock_guard<std::mutex> lock(publishMutex_);
    if (client_ != nullptr) {
        mosquitto_.disconnect(client_);
    }
}

int MqLink::Publish(const std::string& message, const Context& context) {
    // Held through the library call, because Drop takes the same mutex before it destroys the
    // client.
    std::lock_guard<std::mutex> lock(publishMutex_);
    if (!up_ || client_ == nullptr || stopping_) {
        return kResultNotConnected;
    }
    const PublishProperties properties(mosquitto_, inboundTopic_, context.id);
    const int code = mosquitto_.publish_v5(client_, nullptr, context.topic.c_str(),
                                           static_cast<int>(message.size()), message.data(), kQos,
                                           false, properties.Get());
    if (code == MOSQ_ERR_SUCCESS) {
        return kResultOk;
    }
    VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
        << "publish to " << context.topic << " failed: " << mosquitto_.strerror(code);
    // A connection lost before the link thread has noticed it counts as not connected; other
    // errors concern the message itself.
    return code == MOSQ_ERR_NO_CONN || code == MOSQ_ERR_CONN_LOST ? kResultNotConnected
                                                                  : kResultRefused;
}

void MqLink::Run() {
    Vorn::SetCurrentThreadName("MQ link");
    // An exception leaving the thread function would end the process. The handlers stand outside
    // the loop, so a caught one ends the link without another attempt.
    try {
        while (!stopping_) {
            RunOneConnection();
            if (!WaitBeforeRetry()) {
                break;
            }
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "the link ended: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "the link ended on an unknown exception";
    }
}

mosquitto* MqLink::NewClient() {
    // Passing this makes it the self pointer of the static callbacks; true asks for a clean start
    // without an earlier session.
    mosquitto* client = mosquitto_.new_client(settings_.clientId.c_str(), true, this);
    if (client == nullptr) {
        return nullptr;
    }
    mosquitto_.int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Tells the library that other threads call into the client while this one runs its loop.
    mosquitto_.threaded_set(client, true);
    mosquitto_.username_pw_set(client, settings_.userName.c_str(), nullptr);
    mosquitto_.connect_v5_callback_set(client, &MqLink::OnConnect);
    mosquitto_.subscribe_v5_callback_set(client, &MqLink::OnSubscribe);
    mosquitto_.message_v5_callback_set(client, &MqLink::OnMessage);
    return client;
}

void MqLink::RunOneConnection() {
    mosquitto* client = NewClient();
    if (client == nullptr) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "no MQTT client could be made";
        return;
    }
    {
        // Stored before connecting so that RequestStop can reach the client; publishers are still
        // turned away until up_ is set.
        std::lock_guard<std::mutex> lock(publishMutex_);
        client_ = client;
    }
    int code = mosquitto_.connect_async(client, settings_.broker.host.c_str(),
                                        settings_.broker.port, kKeepAliveSeconds);
    if (code == MOSQ_ERR_SUCCESS) {
        code = Serve(client);
    }
    Drop(client, code);
}

// Runs the client until its connection fails or a stop is asked for; then closes it in order.
int MqLink::Serve(mosquitto* client) {
    int code = MOSQ_ERR_SUCCESS;
    while (!stopping_ && code == MOSQ_ERR_SUCCESS) {
        code = mosquitto_.loop(client, kServeWaitMs, 1);
    }
    // Success here means that a stop ended the loop. After an error there is no connection left to
    // close in order.
    if (code == MOSQ_ERR_SUCCESS) {
        mosquitto_.disconnect(client);
        for (int pass = 0;
             pass < kClosePasses && mosquitto_.loop(client, kCloseWaitMs, 1) == MOSQ_ERR_SUCCESS;
             ++pass) {
        }
    }
    return code;
}

void MqLink::Drop(mosquitto* client, int code) {
    bool wasUp = false;
    {
        // Clearing the pointer under the lock, before the destroy, ensures that no publisher or
        // stop still uses the client.
        std::lock_guard<std::mutex> lock(publishMutex_);
        wasUp = up_;
        up_ = false;
        client_ = nullptr;
    }
    mosquitto_.destroy(client);
    if (stopping_) {
        return;
    }
    const std::string reason = mosquitto_.strerror(code);
    // Only a link that had come up reports a loss and starts again from the shortest wait; failed
    // attempts keep lengthening it.
    if (wasUp) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the link went down: " << reason;
        retry_ = settings_.firstRetry;
        if (events_.down) {
            events_.down(code, reason);
        }
    } else {
        VORN_HOOK_LOG(kLogName, Vorn::LogDetail) << "no link to " << settings_.broker.host << ":"
                                                 << settings_.broker.port << ": " << reason;
    }
}

// False when a stop came first.
bool MqLink::WaitBeforeRetry() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    // With the default settings the waits run 100, 200, 400, 800, 1600, 3200 and then 5000 ms,
    // since 6400 is capped. A stop cuts the wait short.
    const bool stopped = wake_.wait_for(lock, retry_, [this] { return stopping_.load(); });
    retry_ = std::min(retry_ * 2, settings_.longestRetry);
    return !stopped;
}

void MqLink::OnConnect(mosquitto* client, void* self, int code, int, const mqtt5__property*) {
    auto* link = static_cast<MqLink*>(self);
    if (code != 0) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "the broker refused the connection: " << link->mosquitto_.reason_string(code);
        return;
    }
    // Being connected is not yet being up. The message id stored here lets OnSubscribe recognise
    // the answer to this request.
    const int result = link->mosquitto_.subscribe_v5(client, &link->subscribeMid_,
                                                     link->inboundTopic_.c_str(), kQos, 0, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot subscribe to " << link->inboundTopic_
                                                  << ": " << link->mosquitto_.strerror(result);
        link->mosquitto_.disconnect(client);
    }
}

void MqLink::OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted,
                         const mqtt5__property*) {
    auto* link = static_cast<MqLink*>(self);
    if (mid != link->subscribeMid_) {
        return;
    }
    // A refusal arrives as a reason code of 128 or more in place of a QoS, so it fails the
    // comparison; a grant of 0 or 1 passes.
    if (count < 1 || granted == nullptr || granted[0] > kQos) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "the broker did not grant " << link->inboundTopic_;
        link->mosquitto_.disconnect(client);
        return;
    }
    {
        // The flag is set before the up event so that its handler can already publish, and the
        // lock is released first because Publish takes the same mutex.
        std::lock_guard<std::mutex> lock(link->publishMutex_);
        link->up_ = true;
    }
    if (!link->stopping_ && link->events_.up) {
        link->events_.up(link->settings_.clientId, link->inboundTopic_);
    }
}

void MqLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                       const mqtt5__property* properties) {
    auto* link = static_cast<MqLink*>(self);
    if (link->stopping_ || !link->events_.data || message == nullptr) {
        return;
    }
    // Refused before it is copied or parsed.
    if (message->payloadlen > kLargestMessageBytes) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "refused a message of " << message->payloadlen << " bytes on "
            << (message->topic != nullptr ? message->topic : "") << ": more than "
            << kLargestMessageBytes << " bytes";
        return;
    }
    std::string text;
    // The length comes from the message, so zero bytes inside the payload are kept. An empty
    // payload is still delivered, as empty text.
    if (message->payload != nullptr && message->payloadlen > 0) {
        text.assign(static_cast<const char*>(message->payload),
                    static_cast<std::size_t>(message->payloadlen));
    }
    Context context;
    context.id = CorrelationOf(link->mosquitto_, properties);
    context.topic = message->topic != nullptr ? message->topic : "";
    link->events_.data(text, context);
}

}  // namespace Internal
}  // namespace Holv
