// The only source of the rig that includes websocketpp's server: its templates are slow to compile.
#define ASIO_STANDALONE
#define _WEBSOCKETPP_CPP11_STL_
#include "vorn/fake_service/fake_service.h"

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <websocketpp/config/asio.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "vorn/rpc/node_publication.h"
#include "vorn/thread/thread_name.h"

namespace Vorn::Testing {
namespace {

using Handle = websocketpp::connection_hdl;
constexpr const char* kPushPath = "/VellixService";
constexpr const char* kDefaultAnswer = R"({"code":"000000","data":{},"message":""})";

// The defaults are what a path without a route gets. With stall set, status and body are not used.
struct RouteAnswer {
    int status = 200;
    std::string body = kDefaultAnswer;
    bool stall = false;
};

}  // namespace

// What both kinds of server share, so that the facade does not depend on the transport.
class FakeService::Server {
public:
    virtual ~Server() = default;
    virtual std::uint16_t Port() const = 0;
    virtual void Send(const std::string& text) = 0;
    virtual void CloseAll() = 0;

    int OpenConnections() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return static_cast<int>(open_.size());
    }
    int ConnectionsOpened() const { return opened_; }
    void Route(const std::string& path, const RouteAnswer& answer) {
        std::lock_guard<std::mutex> hold(mutex_);
        routes_[path] = answer;
    }
    std::vector<FakeRequest> Requests() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }

protected:
    // Logs the request and picks its answer under one lock. The lookup comes before the move,
    // which may empty request.path. The answer is a copy, so a later Route call cannot change it
    // while it is being sent.
    RouteAnswer Record(FakeRequest request) {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto route = routes_.find(request.path);
        requests_.push_back(std::move(request));
        return route == routes_.end() ? RouteAnswer() : route->second;
    }

    // Guards open_, routes_ and requests_, which the I/O thread and the test's threads share.
    // opened_ is atomic because it is read without the lock.
    mutable std::mutex mutex_;
    // A handle is a weak pointer, which has no ordering of its own. owner_less compares the
    // owners, so a handle can still be found and erased after its connection is gone.
    std::set<Handle, std::owner_less<Handle>> open_;
    // Never goes down: after one connection closes and another opens, OpenConnections gives 1 and
    // this gives 2.
    std::atomic<int> opened_{0};
    std::map<std::string, RouteAnswer> routes_;
    std::vector<FakeRequest> requests_;
};

namespace {

// Config chooses the plain or the TLS transport. The constructor installs the handlers, listens,
// and starts the I/O thread last, so the port is known before any handler runs there.
template <typename Config>
class ServerOf : public FakeService::Server {
public:
    using Endpoint = websocketpp::server<Config>;

    explicit ServerOf(const FakeServiceTls* tls) {
        // Copied because the TLS handler reads the file names for each new connection, when the
        // caller's struct may be gone.
        if (tls != nullptr) {
            tls_ = *tls;
        }
        endpoint_.clear_access_channels(websocketpp::log::alevel::all);
        endpoint_.clear_error_channels(websocketpp::log::elevel::all);
        endpoint_.init_asio();
        endpoint_.set_reuse_addr(true);
        // Decides during the handshake: with another path the upgrade is rejected and the open
        // handler does not run.
        endpoint_.set_validate_handler([this](Handle handle) {
            return endpoint_.get_con_from_hdl(handle)->get_resource() == kPushPath;
        });
        endpoint_.set_open_handler([this](Handle handle) {
            std::lock_guard<std::mutex> hold(mutex_);
            open_.insert(handle);
            ++opened_;
        });
        endpoint_.set_close_handler([this](Handle handle) { Forget(handle); });
        // A connection that failed before it opened is not in open_, and erasing it then does
        // nothing.
        endpoint_.set_fail_handler([this](Handle handle) { Forget(handle); });
        endpoint_.set_http_handler([this](Handle handle) { Answer(handle); });
        // Must come before start_accept, which sets up the first connection and needs the TLS
        // handler for it.
        InstallTls();
        websocketpp::lib::asio::error_code error;
        const auto loopback = websocketpp::lib::asio::ip::make_address("127.0.0.1", error);
        // Port 0 lets the system choose a free port; get_local_endpoint then tells which one it
        // was.
        endpoint_.listen(websocketpp::lib::asio::ip::tcp::endpoint(loopback, 0));
        endpoint_.start_accept();
        port_ = endpoint_.get_local_endpoint(error).port();
        // Thrown before thread_ starts, so there is no running thread to join.
        if (error || port_ == 0) {
            throw std::runtime_error("fake service: no port");
        }
        thread_ = std::thread([this] {
            Vorn::SetCurrentThreadName("FakeServiceIO");
            try {
                endpoint_.run();
            } catch (const std::exception&) {
                // The rig ends with its owner; the test sees the missing answers.
            }
        });
    }

    ~ServerOf() override {
        // Makes run() return, so that the join ends and the thread is gone before endpoint_ is
        // destroyed.
        endpoint_.stop();
        thread_.join();
    }

    std::uint16_t Port() const override { return port_; }

    // Returns before anything is sent. The connections are looked up when the task runs on the I/O
    // thread, so one opened in between gets the text too. An error on one connection does not keep
    // the text from the others.
    void Send(const std::string& text) override {
        websocketpp::lib::asio::post(endpoint_.get_io_service(), [this, text] {
            for (const Handle& handle : OpenHandles()) {
                websocketpp::lib::error_code ignored;
                endpoint_.send(handle, text, websocketpp::frame::opcode::text, ignored);
            }
        });
    }

    // Starts the closing with status 1001 (going away). A connection leaves open_ only when its
    // close handler runs, so OpenConnections may still count it just after this returns.
    void CloseAll() override {
        websocketpp::lib::asio::post(endpoint_.get_io_service(), [this] {
            for (const Handle& handle : OpenHandles()) {
                websocketpp::lib::error_code ignored;
                endpoint_.close(handle, websocketpp::close::status::going_away, "", ignored);
            }
        });
    }

private:
    // Returns a copy so that mutex_ is free during send and close; a handler that called Forget on
    // the same thread would otherwise lock it twice.
    std::vector<Handle> OpenHandles() {
        std::lock_guard<std::mutex> hold(mutex_);
        return {open_.begin(), open_.end()};
    }

    void Forget(const Handle& handle) {
        std::lock_guard<std::mutex> hold(mutex_);
        open_.erase(handle);
    }

    void Answer(const Handle& handle) {
        const auto connection = endpoint_.get_con_from_hdl(handle);
        const auto& request = connection->get_request();
        FakeRequest seen;
        seen.method = request.get_method();
        // The resource includes the query string, so a request for "/a?x=1" does not match a route
        // for "/a".
        seen.path = connection->get_resource();
        seen.body = request.get_body();
        // The library's header map ignores case but this one does not, so a test must look up a
        // name as the client wrote it.
        for (const auto& [name, value] : request.get_headers()) {
            seen.headers[name] = value;
        }
        const RouteAnswer answer = Record(std::move(seen));
        if (answer.stall) {
            // Kept open without an answer until the server stops: the rig holds the connection,
            // which nothing else would once it waits for nothing.
            connection->defer_http_response();
            stalled_.push_back(connection);
            return;
        }
        // No send call is needed: the library sends the response once this handler returns.
        connection->set_status(static_cast<websocketpp::http::status_code::value>(answer.status));
        connection->append_header("Content-Type", "application/json;charset=UTF-8");
        connection->set_body(answer.body);
    }

    void InstallTls() {
        // The plain endpoint has no set_tls_init_handler, so this branch must not be compiled for
        // it.
        if constexpr (std::is_same<Config, websocketpp::config::asio_tls>::value) {
            endpoint_.set_tls_init_handler([this](Handle) {
                namespace ssl = websocketpp::lib::asio::ssl;
                auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
                context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                     ssl::context::no_sslv3);
                context->use_certificate_chain_file(tls_.certificateFile);
                context->use_private_key_file(tls_.keyFile, ssl::context::pem);
                return context;
            });
        }
    }

    FakeServiceTls tls_;
    Endpoint endpoint_;
    std::vector<typename Endpoint::connection_ptr> stalled_;  // used on the I/O thread only
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace

FakeService::FakeService(const FakeServiceTls* tls) {
    if (tls != nullptr) {
        server_ = std::make_unique<ServerOf<websocketpp::config::asio_tls>>(tls);
    } else {
        server_ = std::make_unique<ServerOf<websocketpp::config::asio>>(nullptr);
    }
}

FakeService::~FakeService() = default;

std::uint16_t FakeService::Port() const {
    return server_->Port();
}

bool FakeService::Publish(Rpc::Protocol protocol) const {
    // The protocol is the caller's choice and is not checked against the transport the server was
    // built with.
    return Rpc::Publish(kNode, server_->Port(), protocol);
}

void FakeService::PushText(const std::string& text) {
    server_->Send(text);
}

void FakeService::Push(const std::string& topic, const std::string& dataJson) {
    // dataJson is inserted as it stands and must already be JSON; topic is not escaped. Topic "a"
    // with data [1] gives {"data":[1],"traceId":"fake-trace","url":"a"}.
    server_->Send(R"({"data":)" + dataJson + R"(,"traceId":"fake-trace","url":")" + topic +
                  R"("})");
}

void FakeService::CloseConnections() {
    server_->CloseAll();
}

int FakeService::OpenConnections() const {
    return server_->OpenConnections();
}

int FakeService::ConnectionsOpened() const {
    return server_->ConnectionsOpened();
}

void FakeService::Route(const std::string& path, int status, const std::string& body) {
    // Replaces the whole entry, so a stalled route answers again from the next request on;
    // requests already stalled stay unanswered.
    RouteAnswer answer;
    answer.status = status;
    answer.body = body;
    server_->Route(path, answer);
}

void FakeService::StallRoute(const std::string& path) {
    RouteAnswer answer;
    answer.stall = true;
    server_->Route(path, answer);
}

std::vector<FakeRequest> FakeService::Requests() const {
    return server_->Requests();
}

}  // namespace Vorn::Testing
