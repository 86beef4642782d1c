/*
 * Keeps one WebSocket opening alive through its retries and hands the pushes it receives to the
 * message callback. Connect queues the first attempt, starts the I/O thread and sleeps on the
 * opening's event; the handlers on that thread find the opening by its handle, and either mark it
 * open, plan a retry or end it. The list mutex guards the list and the handles in it, while the
 * life mutex keeps set-up and Disconnect apart. Connect waits without either mutex, so Disconnect
 * can end the wait.
 */
#include "controller/proxy_client.h"

#include "controller/plain_ws_endpoint.h"
#include "controller/push_members.h"
#include "controller/tls_endpoint_module.h"
#include "controller/ws_endpoint.h"

#include <json/reader.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "vorn/application/log_hook.h"
#include "vorn/string/format.h"
#include "vorn/thread/event.h"
#include "vorn/thread/thread_name.h"

#define PROXY_LOG(level) VORN_HOOK_LOG(__func__, level)

namespace {

using Handle = WsEndpoint::Handle;

constexpr const char* kHost = "127.0.0.1";
// An attempt ends by the library's own time-outs (name look-up, connection, TLS and WebSocket
// handshakes, 5 s each); this bounds one attempt with room to spare.
constexpr std::chrono::seconds kAttemptLimit{25};

}  // namespace

class ProxyClient::Impl {
public:
    struct WConnectStatus {
        // Written before wakeUp is set, because Connect reads it as soon as it wakes to tell
        // success from failure.
        std::atomic<bool> connected{false};
        Vorn::Event wakeUp;
        Handle handle;  // guarded by the list mutex
        // Retries begun so far, from 0 to kMaxRetries; the first attempt is not counted.
        std::atomic<int> retryCount{0};
    };
    using StatusPtr = std::shared_ptr<WConnectStatus>;

    // options_ is declared before scheme_ and so is initialised first: scheme_ has to read the
    // member, as the parameter has been moved from by then.
    explicit Impl(ProxyClientOptions options)
        : options_(std::move(options)), scheme_(options_.useTls ? "wss" : "ws") {}
    // The I/O thread must be joined before the members go: destroying a joinable std::thread ends
    // the program.
    ~Impl() { Disconnect(); }

    bool Connect();
    void Disconnect();

    ProxyClientOptions options_;
    // Both callbacks are read on the I/O thread without a lock; setting them before Connect starts
    // that thread is what makes this sound.
    MessageCallback messageCallback_;
    ClosedCallback closedCallback_;

private:
    std::unique_ptr<WsEndpoint> MakeEndpoint() const;
    StatusPtr StartOpening();
    WsEndpoint::Handlers MakeHandlers();
    std::string Url() const;

    void OnWebsocketConnect(const Handle& handle);
    void OnWebsocketFail(const Handle& handle);
    void OnWebsocketClose(const Handle& handle);
    void OnWebsocketMessage(const Handle& handle, const std::string& payload);
    void Reconnect(const StatusPtr& status);
    void DeliverPush(const std::string& payload);
    void SchedulePause(const StatusPtr& status);
    void EndOpening(const StatusPtr& status);
    StatusPtr FindStatus(const Handle& handle);
    void RunIo();

    const char* const scheme_;
    // Made at the first Connect; "wss" opens the TLS endpoint module then.
    std::unique_ptr<WsEndpoint> endpoint_;
    std::thread ioThread_;
    // The opening from its first attempt until it fails, closes or is ended. A handler whose
    // handle matches no entry here does nothing more than log.
    std::list<StatusPtr> statuses_;
    std::mutex listMutex_;
    // Serialises the opening's set-up with Disconnect, so that neither sees the other half done.
    std::mutex lifeMutex_;
    // Guarded by lifeMutex_ and never cleared, so a Connect that comes after Disconnect is
    // refused.
    bool disconnected_ = false;
};

std::string ProxyClient::Impl::Url() const {
    const std::string pattern = "%s://%s:%hu/%s";
    return Vorn::Format(pattern, std::string(scheme_), std::string(kHost),
                        static_cast<unsigned short>(options_.port), options_.path);
}

bool ProxyClient::Impl::Connect() {
    StatusPtr status;
    {
        std::lock_guard<std::mutex> life(lifeMutex_);
        if (disconnected_ || ioThread_.joinable()) {
            PROXY_LOG(Vorn::LogFailure) << "the client has already been used";
            return false;
        }
        if (!endpoint_) {
            endpoint_ = MakeEndpoint();
        }
        if (!endpoint_) {
            return false;  // no retry can bring the TLS module, which is not tried again
        }
        status = StartOpening();
        if (!status) {
            return false;
        }
        // Started only once the first connection is queued: asio's run returns as soon as it has
        // no work left, and the thread would end at once.
        ioThread_ = std::thread([this] { RunIo(); });
    }
    const auto limit = options_.connectLimit.count() > 0 ? options_.connectLimit
                                                         : DefaultConnectLimit(options_.retryPause);
    if (!status->wakeUp.WaitFor(limit)) {
        PROXY_LOG(Vorn::LogFailure) << "connection not open after " << limit.count() << " ms";
        EndOpening(status);
        return false;
    }
    // False here means that the opening was ended while this waited: by the last failed retry, by
    // the end of the I/O or by Disconnect.
    return status->connected;
}

std::unique_ptr<WsEndpoint> ProxyClient::Impl::MakeEndpoint() const {
    if (!options_.useTls) {
        return MakePlainWsEndpoint();
    }
    return TlsEndpointModule::BesideProgram().Make({kHost, options_.caFile});
}

// Returns null when no connection was queued; Connect then starts no thread.
ProxyClient::Impl::StatusPtr ProxyClient::Impl::StartOpening() {
    const std::string url = Url();
    if (options_.useTls) {
        PROXY_LOG(Vorn::LogInfo) << "uri: " << url;
    }
    std::string error;
    if (!endpoint_->Init(MakeHandlers(), error)) {
        PROXY_LOG(Vorn::LogFailure) << "websocket client init err: " << error;
        return nullptr;
    }
    auto status = std::make_shared<WConnectStatus>();
    // Runs inside the endpoint's Connect, which is why status can be captured by reference. It
    // lists the opening before the attempt starts, so that the handlers find it.
    const auto adopt = [this, &status](const Handle& handle) {
        std::lock_guard<std::mutex> hold(listMutex_);
        status->handle = handle;
        statuses_.push_back(status);
    };
    if (!endpoint_->Connect(url, adopt, error)) {
        if (!error.empty()) {
            PROXY_LOG(Vorn::LogFailure) << "websocket client init err: " << error;
        } else {
            PROXY_LOG(Vorn::LogFailure)
                << (options_.useTls ? "create tsl websocket err: " : "create websocket err: ");
        }
        return nullptr;
    }
    return status;
}

// The handlers hold a bare this. Disconnect joins the I/O thread before it frees the endpoint, so
// none of them outlives the client.
WsEndpoint::Handlers ProxyClient::Impl::MakeHandlers() {
    WsEndpoint::Handlers handlers;
    handlers.open = [this](const Handle& handle) { OnWebsocketConnect(handle); };
    handlers.fail = [this](const Handle& handle) { OnWebsocketFail(handle); };
    handlers.close = [this](const Handle& handle) { OnWebsocketClose(handle); };
    handlers.message = [this](const Handle& handle, const std::string& payload) {
        OnWebsocketMessage(handle, payload);
    };
    return handlers;
}

void ProxyClient::Impl::RunIo() {
    Vorn::SetCurrentThreadName("WSClientIO");
    // An exception that left the thread's function would end the whole program.
    try {
        endpoint_->Run();
    } catch (const std::exception& error) {
        PROXY_LOG(Vorn::LogError) << "websocket I/O ended: " << error.what();
    } catch (...) {
        PROXY_LOG(Vorn::LogError) << "websocket I/O ended";
    }
    // Nothing runs the openings' handlers any more: whoever still waits is told that they failed.
    std::list<StatusPtr> left;
    {
        // The list is emptied under the mutex, but the waiters are woken after it is released.
        std::lock_guard<std::mutex> hold(listMutex_);
        left.swap(statuses_);
    }
    for (const auto& status : left) {
        if (!status->connected) {
            status->wakeUp.Set();
        }
    }
}

void ProxyClient::Impl::Disconnect() {
    std::lock_guard<std::mutex> life(lifeMutex_);
    disconnected_ = true;
    // Stop first and join, and only then free the endpoints: a handler or a retry pause still
    // running on the I/O thread may use them until it returns.
    if (endpoint_) {
        endpoint_->Stop();
    }
    if (ioThread_.joinable()) {
        ioThread_.join();
    }
    endpoint_.reset();
    std::list<StatusPtr> left;
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        left.swap(statuses_);
    }
    for (const auto& status : left) {
        status->connected = false;
        status->wakeUp.Set();
    }
}

// Handles are compared by ownership: two are the same when neither orders before the other. This
// needs no lock on the connection and still works once the connection itself is gone.
ProxyClient::Impl::StatusPtr ProxyClient::Impl::FindStatus(const Handle& handle) {
    std::lock_guard<std::mutex> hold(listMutex_);
    for (const auto& status : statuses_) {
        if (!status->handle.owner_before(handle) && !handle.owner_before(status->handle)) {
            return status;
        }
    }
    return nullptr;
}

// Ends an opening for good and wakes Connect, which then returns false. Removing a status that is
// no longer listed changes nothing.
void ProxyClient::Impl::EndOpening(const StatusPtr& status) {
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        statuses_.remove(status);
    }
    status->connected = false;
    status->wakeUp.Set();
}

void ProxyClient::Impl::OnWebsocketConnect(const Handle& handle) {
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        PROXY_LOG(Vorn::LogFailure) << "find context failed";
        return;
    }
    PROXY_LOG(Vorn::LogInfo) << "client connect success";
    status->connected = true;
    status->wakeUp.Set();
}

void ProxyClient::Impl::OnWebsocketFail(const Handle& handle) {
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        PROXY_LOG(Vorn::LogFailure) << "can not find context";
        return;
    }
    PROXY_LOG(Vorn::LogInfo) << "client connect error url";
    // With kMaxRetries at 5, failures one to five find counts 0 to 4 and each plans a retry; the
    // sixth finds 5, which is more than 4, and ends the opening.
    if (status->retryCount > kMaxRetries - 1) {
        EndOpening(status);
        return;
    }
    const int attempt = ++status->retryCount;
    PROXY_LOG(Vorn::LogInfo) << "Retry attempt " << attempt << " of " << kMaxRetries;
    SchedulePause(status);
}

// The pause runs as a timer of the I/O context rather than a sleep, so that Disconnect ends it.
void ProxyClient::Impl::SchedulePause(const StatusPtr& status) {
    // The weak pointer keeps a pending timer from holding on to an opening that has been given up:
    // once its last owner is gone, lock gives null and no retry starts.
    std::weak_ptr<WConnectStatus> weak = status;
    endpoint_->After(options_.retryPause, [this, weak] {
        if (const StatusPtr waiting = weak.lock()) {
            Reconnect(waiting);
        }
    });
}

void ProxyClient::Impl::Reconnect(const StatusPtr& status) {
    std::string error;
    // Only the handle is replaced, since the status is still listed from the first attempt; adding
    // it again would list it twice.
    const auto adopt = [this, &status](const Handle& handle) {
        std::lock_guard<std::mutex> hold(listMutex_);
        status->handle = handle;
    };
    if (!endpoint_->Connect(Url(), adopt, error)) {
        PROXY_LOG(Vorn::LogFailure) << "Reconnect attempt failed: " << error;
        EndOpening(status);
    }
}

void ProxyClient::Impl::OnWebsocketClose(const Handle& handle) {
    PROXY_LOG(Vorn::LogInfo) << "client connect colse";
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        statuses_.remove(status);
    }
    endpoint_->Close(handle);
    // The exchange reads and clears the flag in one step, so that the owner hears only of a link
    // that had been open.
    const bool wasOpen = status->connected.exchange(false);
    if (wasOpen && closedCallback_) {
        // This is the I/O thread, so the callback must not call Disconnect, which would join the
        // thread it runs on. ServiceLink's callback just sets its flags and wakes its own thread.
        closedCallback_();
    }
}

void ProxyClient::Impl::OnWebsocketMessage(const Handle& handle, const std::string& payload) {
    if (!FindStatus(handle)) {
        PROXY_LOG(Vorn::LogFailure) << "find context failed";
        return;
    }
    try {
        DeliverPush(payload);
    } catch (const std::exception& error) {
        // Whatever the push held, the I/O thread goes on.
        PROXY_LOG(Vorn::LogError) << "push not handled: " << error.what();
    }
}

void ProxyClient::Impl::DeliverPush(const std::string& payload) {
    Json::Value push;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(payload.data(), payload.data() + payload.size(), &push, &errors)) {
        PROXY_LOG(Vorn::LogError) << "json error, payload: " << payload;
        return;
    }
    if (!push.isObject()) {
        PROXY_LOG(Vorn::LogFailure) << "push is not a JSON object, payload: " << payload;
        return;
    }
    PROXY_LOG(Vorn::LogInfo) << "websocket recv: " << push.toStyledString();
    const std::string traceId = TextMember(push, "traceId");
    // A missing "data" reads as null and is passed on as such. The object check above has to come
    // first, as jsoncpp's operator[] with a name accepts only an object or null.
    const Json::Value data = push["data"];
    const std::string topic = TextMember(push, "url");
    if (messageCallback_) {
        messageCallback_(traceId, topic, data);
    }
}

ProxyClient::ProxyClient(ProxyClientOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ProxyClient::~ProxyClient() {
    impl_->Disconnect();
    VORN_HOOK_LOG("~ProxyClient", Vorn::LogInfo) << "~ProxyClient()";
}

void ProxyClient::SetMessageCallback(MessageCallback callback) {
    impl_->messageCallback_ = std::move(callback);
}

void ProxyClient::SetClosedCallback(ClosedCallback callback) {
    impl_->closedCallback_ = std::move(callback);
}

bool ProxyClient::Connect() {
    return impl_->Connect();
}

void ProxyClient::Disconnect() {
    impl_->Disconnect();
}

// With the default pause of 5000 ms: 6 attempts of 25000 ms and 5 pauses of 5000 ms make 175000
// ms.
std::chrono::milliseconds ProxyClient::DefaultConnectLimit(std::chrono::milliseconds retryPause) {
    return (kMaxRetries + 1) *
               std::chrono::duration_cast<std::chrono::milliseconds>(kAttemptLimit) +
           kMaxRetries * retryPause;
}
