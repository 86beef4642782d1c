#include "libs/voice/connector.h"

#include <mutex>
#include <utility>

#include "vorn/application/log_hook.h"
#include "vorn/mq/holv_base.h"
#include "vorn/string/guid.h"

namespace libs {
namespace voice {

ConnectorEvent::~ConnectorEvent() = default;

class Connector::Impl {
public:
    ~Impl() { Close(); }
    void Close();

    void SetListener(std::weak_ptr<ConnectorEvent> listener) {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = std::move(listener);
    }
    std::shared_ptr<ConnectorEvent> Listener() {
        std::lock_guard<std::mutex> lock(mutex_);
        return listener_.lock();
    }
    void StoreLinkTexts(const std::string& clientId, const std::string& inboundTopic) {
        std::lock_guard<std::mutex> lock(mutex_);
        clientId_ = clientId;
        inboundTopic_ = inboundTopic;
    }

private:
    std::mutex mutex_;
    std::string clientId_;      // reported at link-up, kept
    std::string inboundTopic_;  // reported at link-up, kept
    std::weak_ptr<ConnectorEvent> listener_;
};

namespace {

constexpr const char* kLogName = "libs::voice::Connector";

// The process-wide connector that the queue's callbacks reach. A callback holds it only while it
// runs; `raw` tells a dying Impl whether the registration is still its own.
std::mutex registrationMutex;
std::weak_ptr<Connector::Impl> registered;
const Connector::Impl* registeredRaw = nullptr;

std::shared_ptr<Connector::Impl> Registered() {
    std::lock_guard<std::mutex> lock(registrationMutex);
    return registered.lock();
}

void Register(const std::shared_ptr<Connector::Impl>& impl) {
    std::lock_guard<std::mutex> lock(registrationMutex);
    registered = impl;
    registeredRaw = impl.get();
}

// True when `impl` was the registered one; the registration is then cleared.
bool Withdraw(const Connector::Impl* impl) {
    std::lock_guard<std::mutex> lock(registrationMutex);
    if (registeredRaw != impl) {
        return false;
    }
    registered.reset();
    registeredRaw = nullptr;
    return true;
}

// Runs a listener call on the queue's thread; nothing it throws may end that thread.
template <typename Call>
void WithListener(const char* what, Call call) {
    const std::shared_ptr<Connector::Impl> impl = Registered();
    if (!impl) {
        return;
    }
    try {
        call(*impl);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << what << " threw: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << what << " threw";
    }
}

void OnLinkUp(const std::string& clientId, const std::string& inboundTopic) {
    WithListener("OnConnected", [&](Connector::Impl& impl) {
        impl.StoreLinkTexts(clientId, inboundTopic);
        if (auto listener = impl.Listener()) {
            listener->OnConnected();
        }
    });
}

void OnLinkDown(int, const std::string& reason) {
    WithListener("OnDisconnected", [&](Connector::Impl& impl) {
        if (auto listener = impl.Listener()) {
            listener->OnDisconnected(reason);
        }
    });
}

void OnMessage(const std::string& message, const Holv::Context&) {
    WithListener("OnData", [&](Connector::Impl& impl) {
        if (auto listener = impl.Listener()) {
            listener->OnData(message.data(), message.size());
        }
    });
}

}  // namespace

void Connector::Impl::Close() {
    // Only the registered connector owns the link; an older one leaves a newer one's alone. On
    // the queue's own thread Terminate does not wait for that thread.
    if (Withdraw(this)) {
        Holv::Terminate();
    }
}

Connector::Connector() : impl_(std::make_shared<Impl>()) {
    Holv::SetConnectCallBack(&OnLinkUp);
    Holv::SetDisconnectCallback(&OnLinkDown);
    Holv::SetDefaultDataCallback(&OnMessage);
    Register(impl_);
}

Connector::~Connector() = default;

bool Connector::Init(const std::string& host, const std::string& applicationId) {
    const std::string clientId = Vorn::Guid::Create().ToString("", false);
    const std::string sessionText = Vorn::Guid::Create().ToString("", false);
    return Holv::Init(host, applicationId, clientId, sessionText, "", Holv::PLATFORM_TYPE_DESKTOP,
                      "");
}

bool Connector::SendData(const std::string& text) {
    Holv::Context context;
    context.id = Vorn::Guid::Create().ToString("", true);
    context.topic = kTopic;
    const std::shared_ptr<Holv::BaseResponse> response = Holv::SendData(text, context);
    return response && response->resultCode == Holv::kResultOk;
}

void Connector::SetListener(std::weak_ptr<ConnectorEvent> listener) {
    impl_->SetListener(std::move(listener));
}

void Connector::Close() {
    impl_->Close();
}

}  // namespace voice
}  // namespace libs
