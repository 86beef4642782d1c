// The only source that includes websocketpp's client: its templates are slow to compile.
#define ASIO_STANDALONE
#define _WEBSOCKETPP_CPP11_STL_
#include "controller/proxy_client.h"

#include "controller/push_members.h"

#include <json/reader.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include "vorn/application/log_hook.h"
#include "vorn/string/format.h"
#include "vorn/thread/event.h"
#include "vorn/thread/thread_name.h"

#define PROXY_LOG(level) VORN_HOOK_LOG(__func__, level)

namespace {

using PlainEndpoint = websocketpp::client<websocketpp::config::asio_client>;
using TlsEndpoint = websocketpp::client<websocketpp::config::asio_tls_client>;
using Handle = websocketpp::connection_hdl;
using TlsContext = websocketpp::lib::asio::ssl::context;

constexpr const char* kHost = "127.0.0.1";
// An attempt ends by the library's own time-outs (name look-up, connection, TLS and WebSocket
// handshakes, 5 s each); this bounds one attempt with room to spare.
constexpr std::chrono::seconds kAttemptLimit{25};

}  // namespace

class ProxyClient::Impl {
public:
    struct WConnectStatus {
        std::atomic<bool> isTls{false};
        std::atomic<bool> connected{false};
        Vorn::Event wakeUp;
        Handle handle;  // guarded by the list mutex
        std::atomic<int> retryCount{0};
    };
    using StatusPtr = std::shared_ptr<WConnectStatus>;

    explicit Impl(ProxyClientOptions options) : options_(std::move(options)) {}
    ~Impl() { Disconnect(); }

    bool Connect() { return options_.useTls ? CreateWss(options_.port) : CreateWs(options_.port); }
    bool CreateWs(std::uint16_t port) { return Open(ws_, "ws", port); }
    bool CreateWss(std::uint16_t port) { return Open(wss_, "wss", port); }
    void Disconnect();

    ProxyClientOptions options_;
    MessageCallback messageCallback_;
    ClosedCallback closedCallback_;

private:
    template <typename Endpoint>
    bool Open(std::unique_ptr<Endpoint>& endpoint, const char* scheme, std::uint16_t port);
    template <typename Endpoint>
    StatusPtr StartOpening(Endpoint& endpoint, const char* scheme, std::uint16_t port);
    template <typename Endpoint>
    void InstallHandlers(Endpoint& endpoint);
    std::string Url(const char* scheme, std::uint16_t port) const;

    void OnWebsocketConnect(Handle handle);
    void OnWebsocketFail(Handle handle);
    void OnWebsocketClose(Handle handle);
    void OnWebsocketMessage(Handle handle, const std::string& payload);
    std::shared_ptr<TlsContext> OnTlsInit(Handle handle);
    void Reconnect(const StatusPtr& status);
    template <typename Endpoint>
    void ReconnectOn(Endpoint& endpoint, const char* scheme, const StatusPtr& status);
    void DeliverPush(const std::string& payload);
    void SchedulePause(const StatusPtr& status);
    void EndOpening(const StatusPtr& status);
    StatusPtr FindStatus(const Handle& handle);
    void RunIo();

    std::unique_ptr<PlainEndpoint> ws_;
    std::unique_ptr<TlsEndpoint> wss_;
    std::thread ioThread_;
    std::list<StatusPtr> statuses_;
    std::mutex listMutex_;
    // Serialises the opening's set-up with Disconnect, so that neither sees the other half done.
    std::mutex lifeMutex_;
    bool disconnected_ = false;
};

std::string ProxyClient::Impl::Url(const char* scheme, std::uint16_t port) const {
    const std::string pattern = "%s://%s:%hu/%s";
    return Vorn::Format(pattern, std::string(scheme), std::string(kHost),
                        static_cast<unsigned short>(port), options_.path);
}

template <typename Endpoint>
bool ProxyClient::Impl::Open(std::unique_ptr<Endpoint>& endpoint, const char* scheme,
                             std::uint16_t port) {
    StatusPtr status;
    {
        std::lock_guard<std::mutex> life(lifeMutex_);
        if (disconnected_ || ioThread_.joinable()) {
            PROXY_LOG(Vorn::LogFailure) << "the client has already been used";
            return false;
        }
        if (!endpoint) {
            endpoint = std::make_unique<Endpoint>();
        }
        status = StartOpening(*endpoint, scheme, port);
        if (!status) {
            return false;
        }
        ioThread_ = std::thread([this] { RunIo(); });
    }
    const auto limit = options_.connectLimit.count() > 0 ? options_.connectLimit
                                                         : DefaultConnectLimit(options_.retryPause);
    if (!status->wakeUp.WaitFor(limit)) {
        PROXY_LOG(Vorn::LogFailure) << "connection not open after " << limit.count() << " ms";
        EndOpening(status);
        return false;
    }
    return status->connected;
}

template <typename Endpoint>
ProxyClient::Impl::StatusPtr ProxyClient::Impl::StartOpening(Endpoint& endpoint, const char* scheme,
                                                             std::uint16_t port) {
    const bool tls = std::is_same<Endpoint, TlsEndpoint>::value;
    const std::string url = Url(scheme, port);
    if (tls) {
        PROXY_LOG(Vorn::LogInfo) << "uri: " << url;
    }
    auto status = std::make_shared<WConnectStatus>();
    status->isTls = tls;

    websocketpp::lib::error_code error;
    endpoint.init_asio(error);
    if (error) {
        PROXY_LOG(Vorn::LogFailure) << "websocket client init err: " << error.message();
        return nullptr;
    }
    endpoint.clear_access_channels(websocketpp::log::alevel::all);
    endpoint.clear_error_channels(websocketpp::log::elevel::all);
    InstallHandlers(endpoint);

    auto connection = endpoint.get_connection(url, error);
    if (error) {
        PROXY_LOG(Vorn::LogFailure) << "websocket client init err: " << error.message();
        return nullptr;
    }
    if (!connection) {
        PROXY_LOG(Vorn::LogFailure)
            << (tls ? "create tsl websocket err: " : "create websocket err: ") << error.message();
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        status->handle = connection->get_handle();
        statuses_.push_back(status);
    }
    endpoint.connect(connection);
    return status;
}

template <typename Endpoint>
void ProxyClient::Impl::InstallHandlers(Endpoint& endpoint) {
    using websocketpp::lib::placeholders::_1;
    using websocketpp::lib::placeholders::_2;
    endpoint.set_open_handler([this](Handle handle) { OnWebsocketConnect(handle); });
    endpoint.set_fail_handler([this](Handle handle) { OnWebsocketFail(handle); });
    endpoint.set_close_handler([this](Handle handle) { OnWebsocketClose(handle); });
    endpoint.set_message_handler([this](Handle handle, typename Endpoint::message_ptr message) {
        OnWebsocketMessage(handle, message->get_payload());
    });
    if constexpr (std::is_same<Endpoint, TlsEndpoint>::value) {
        endpoint.set_tls_init_handler([this](Handle handle) { return OnTlsInit(handle); });
    }
}

void ProxyClient::Impl::RunIo() {
    Vorn::SetCurrentThreadName("WSClientIO");
    try {
        if (wss_) {
            wss_->run();
        } else if (ws_) {
            ws_->run();
        }
    } catch (const std::exception& error) {
        PROXY_LOG(Vorn::LogError) << "websocket I/O ended: " << error.what();
    } catch (...) {
        PROXY_LOG(Vorn::LogError) << "websocket I/O ended";
    }
    // Nothing runs the openings' handlers any more: whoever still waits is told that they failed.
    std::list<StatusPtr> left;
    {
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
    if (ws_) {
        ws_->stop();
    }
    if (wss_) {
        wss_->stop();
    }
    if (ioThread_.joinable()) {
        ioThread_.join();
    }
    ws_.reset();
    wss_.reset();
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

ProxyClient::Impl::StatusPtr ProxyClient::Impl::FindStatus(const Handle& handle) {
    std::lock_guard<std::mutex> hold(listMutex_);
    for (const auto& status : statuses_) {
        if (!status->handle.owner_before(handle) && !handle.owner_before(status->handle)) {
            return status;
        }
    }
    return nullptr;
}

void ProxyClient::Impl::EndOpening(const StatusPtr& status) {
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        statuses_.remove(status);
    }
    status->connected = false;
    status->wakeUp.Set();
}

void ProxyClient::Impl::OnWebsocketConnect(Handle handle) {
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        PROXY_LOG(Vorn::LogFailure) << "find context failed";
        return;
    }
    PROXY_LOG(Vorn::LogInfo) << "client connect success";
    status->connected = true;
    status->wakeUp.Set();
}

void ProxyClient::Impl::OnWebsocketFail(Handle handle) {
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        PROXY_LOG(Vorn::LogFailure) << "can not find context";
        return;
    }
    PROXY_LOG(Vorn::LogInfo) << "client connect error url";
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
    const long pause = static_cast<long>(options_.retryPause.count());
    std::weak_ptr<WConnectStatus> weak = status;
    auto resume = [this, weak](const websocketpp::lib::error_code& error) {
        const StatusPtr waiting = weak.lock();
        if (!error && waiting) {
            Reconnect(waiting);
        }
    };
    if (status->isTls) {
        wss_->set_timer(pause, resume);
    } else {
        ws_->set_timer(pause, resume);
    }
}

void ProxyClient::Impl::Reconnect(const StatusPtr& status) {
    if (status->isTls) {
        ReconnectOn(*wss_, "wss", status);
    } else {
        ReconnectOn(*ws_, "ws", status);
    }
}

template <typename Endpoint>
void ProxyClient::Impl::ReconnectOn(Endpoint& endpoint, const char* scheme,
                                    const StatusPtr& status) {
    websocketpp::lib::error_code error;
    auto connection = endpoint.get_connection(Url(scheme, options_.port), error);
    if (error || !connection) {
        PROXY_LOG(Vorn::LogFailure) << "Reconnect attempt failed: " << error.message();
        EndOpening(status);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        status->handle = connection->get_handle();
    }
    endpoint.connect(connection);
}

void ProxyClient::Impl::OnWebsocketClose(Handle handle) {
    PROXY_LOG(Vorn::LogInfo) << "client connect colse";
    const StatusPtr status = FindStatus(handle);
    if (!status) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(listMutex_);
        statuses_.remove(status);
    }
    websocketpp::lib::error_code ignored;
    if (status->isTls) {
        wss_->close(handle, websocketpp::close::status::blank, "", ignored);
    } else {
        ws_->close(handle, websocketpp::close::status::blank, "", ignored);
    }
    const bool wasOpen = status->connected.exchange(false);
    if (wasOpen && closedCallback_) {
        closedCallback_();
    }
}

void ProxyClient::Impl::OnWebsocketMessage(Handle handle, const std::string& payload) {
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
    const Json::Value data = push["data"];
    const std::string topic = TextMember(push, "url");
    if (messageCallback_) {
        messageCallback_(traceId, topic, data);
    }
}

std::shared_ptr<TlsContext> ProxyClient::Impl::OnTlsInit(Handle) {
    namespace ssl = websocketpp::lib::asio::ssl;
    auto context = std::make_shared<TlsContext>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    websocketpp::lib::asio::error_code error;
    context->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, error);
    context->set_default_verify_paths(error);
    if (error) {
        PROXY_LOG(Vorn::LogFailure) << "system trust store not loaded: " << error.message();
    }
    if (!options_.caFile.empty()) {
        context->load_verify_file(options_.caFile, error);
        if (error) {
            PROXY_LOG(Vorn::LogFailure)
                << "trust anchors " << options_.caFile << " not loaded: " << error.message();
        }
    }
    // The certificate must be made out to the loopback address the link goes to.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(native), kHost);
    return context;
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

std::chrono::milliseconds ProxyClient::DefaultConnectLimit(std::chrono::milliseconds retryPause) {
    return (kMaxRetries + 1) *
               std::chrono::duration_cast<std::chrono::milliseconds>(kAttemptLimit) +
           kMaxRetries * retryPause;
}
