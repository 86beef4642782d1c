#include "vorn/mq/holv_base.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "mosquitto_library.h"
#include "mq_link.h"
#include "vorn/application/log_hook.h"

namespace Holv {
namespace {

std::atomic<ConnectCallBack> connectCallback{nullptr};
std::atomic<DisconnectCallback> disconnectCallback{nullptr};
std::atomic<DefaultDataCallback> dataCallback{nullptr};

// The process's link, and links stopped from their own thread that still wait to be joined.
// `mutex_` is never held while a link is joined, so that a callback may call SendData, Init or
// Terminate while another thread ends its link; a link is only ever destroyed (joined) by a thread
// other than its own.
class LinkRegistry {
public:
    ~LinkRegistry() { JoinAll(Replace(nullptr)); }

    // Publishing only queues the message, so the lock is held briefly.
    int Publish(const std::string& message, const Context& context) {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_ ? current_->Publish(message, context) : kResultNotConnected;
    }

    // Puts `next` in place and returns the links that the calling thread may join now.
    std::vector<std::unique_ptr<Internal::MqLink>> Replace(std::unique_ptr<Internal::MqLink> next) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            current_->RequestStop();
            finished_.push_back(std::move(current_));
        }
        current_ = std::move(next);
        std::vector<std::unique_ptr<Internal::MqLink>> joinable;
        std::vector<std::unique_ptr<Internal::MqLink>> mine;
        for (auto& link : finished_) {
            (link->IsOwnThread() ? mine : joinable).push_back(std::move(link));
        }
        finished_ = std::move(mine);
        return joinable;
    }

    // Destroying a link joins its thread.
    static void JoinAll(std::vector<std::unique_ptr<Internal::MqLink>> links) { links.clear(); }

private:
    std::mutex mutex_;
    std::unique_ptr<Internal::MqLink> current_;
    std::vector<std::unique_ptr<Internal::MqLink>> finished_;
};

LinkRegistry& Registry() {
    static LinkRegistry registry;
    return registry;
}

Internal::LinkEvents ForwardingEvents() {
    Internal::LinkEvents events;
    events.up = [](const std::string& clientId, const std::string& inboundTopic) {
        if (ConnectCallBack callback = connectCallback.load()) {
            callback(clientId, inboundTopic);
        }
    };
    events.down = [](int code, const std::string& reason) {
        if (DisconnectCallback callback = disconnectCallback.load()) {
            callback(code, reason);
        }
    };
    events.data = [](const std::string& message, const Context& context) {
        if (DefaultDataCallback callback = dataCallback.load()) {
            callback(message, context);
        }
    };
    return events;
}

std::shared_ptr<BaseResponse> Response(int code, const char* text) {
    auto response = std::make_shared<BaseResponse>();
    response->resultCode = code;
    response->message = text;
    return response;
}

}  // namespace

void SetConnectCallBack(ConnectCallBack callback) {
    connectCallback = callback;
}

void SetDisconnectCallback(DisconnectCallback callback) {
    disconnectCallback = callback;
}

void SetDefaultDataCallback(DefaultDataCallback callback) {
    dataCallback = callback;
}

bool Init(const std::string& host, const std::string& applicationId, const std::string& clientId,
          const std::string&, const std::string&, PLATFORM_TYPE, const std::string&) {
    const auto broker = Internal::ParseBrokerAddress(host);
    if (!broker || !Internal::IsClientId(clientId)) {
        VORN_HOOK_LOG("Holv::Init", Vorn::LogFailure)
            << "no link: the broker address \"" << host << "\" or the client id \"" << clientId
            << "\" is not usable";
        return false;
    }
    const Internal::MosquittoLibrary* mosquitto = Internal::Mosquitto();
    if (mosquitto == nullptr) {
        return false;  // the reason is logged
    }
    Internal::LinkSettings settings;
    settings.broker = *broker;
    settings.clientId = clientId;
    settings.userName = applicationId;
    auto link =
        std::make_unique<Internal::MqLink>(*mosquitto, std::move(settings), ForwardingEvents());
    LinkRegistry::JoinAll(Registry().Replace(std::move(link)));
    return true;
}

std::shared_ptr<BaseResponse> SendData(const std::string& message, const Context& context) {
    const int code = Registry().Publish(message, context);
    return Response(code, code == kResultOk ? "" : "not sent");
}

void Terminate() {
    LinkRegistry::JoinAll(Registry().Replace(nullptr));
}

}  // namespace Holv
