#include "http_session.h"

#include <array>
#include <optional>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "request_data.h"
#include "server_context.h"
#include "status_reply.h"
#include "websocket_session.h"

namespace Vorn {
namespace Http {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kMostDrainedBytes = 64 * 1024 * 1024;

class HttpSession : public Closable, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<ServerContext> context, Admission admission)
        : stream_(std::move(socket)),
          context_(std::move(context)),
          slot_(std::move(admission.slot)),
          refused_(admission.refused),
          peerUid_(admission.uid),
          peer_(std::move(admission.peer)),
          executor_(stream_.get_executor()) {}

    void Run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->refused_) {
                return self->Refuse();
            }
            self->Read();
        });
    }

    void CloseNow() override {
        net::post(executor_, [self = shared_from_this()] {
            if (!self->upgraded_) {
                self->stream_.close();
            }
        });
    }

private:
    // Tells a peer of a refused account so without reading its request; what it sends meanwhile
    // is taken and dropped, so that the answer is not lost to a reset connection.
    void Refuse() {
        draining_ = true;
        Reply(StatusReply(403, "forbidden"), false);
    }

    void Read() {
        parser_.emplace();
        parser_->body_limit(context_->settings.bodyLimit);
        parser_->header_limit(kHeaderLimit);
        stream_.expires_after(context_->settings.readTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t) {
        if (error == http::error::body_limit) {
            draining_ = true;  // the client may still be sending: take the rest before closing
            return Reply(StatusReply(413, "request body too large"), false);
        }
        if (error == http::error::header_limit) {
            return Reply(StatusReply(431, "request header too large"), false);
        }
        if (error) {
            return Shutdown();  // gone, timed out, or not HTTP
        }
        http::request<http::string_body> request = parser_->release();
        if (request.count(http::field::host) > 1) {
            // Which one would a proxy or a check in front of us have believed?
            return Reply(StatusReply(400, "more than one Host header"), false);
        }
        const Refusal refusal = CheckHeaders(request);
        if (refusal != Refusal::None) {
            context_->policy->Report(refusal, peerUid_, peer_);
            return Reply(StatusReply(403, "forbidden"), false);
        }
        // The peer's account was let in when the connection opened; whether it still may use
        // the server is asked again for each request, since a connection can outlast the right
        // (the desktop's user changed).
        auto waiting = std::make_shared<http::request<http::string_body>>(std::move(request));
        context_->RecheckPeer(*peerUid_, executor_,
                              [self = shared_from_this(), waiting](Refusal answer) {
                                  self->Serve(std::move(*waiting), answer);
                              });
    }

    // Serves a request whose peer account the policy has answered for once more.
    void Serve(http::request<http::string_body> request, Refusal answer) {
        if (answer == Refusal::TooManyConnections) {
            draining_ = true;
            return Reply(StatusReply(503, "too many requests waiting"), false);
        }
        if (answer != Refusal::None) {
            context_->policy->Report(answer, peerUid_, peer_ + ", an open connection");
            draining_ = true;
            return Reply(StatusReply(403, "forbidden"), false);
        }
        if (context_->Stopping()) {
            // Whatever it asks, nothing may act on it now: what it changes may not be kept.
            return Reply(StatusReply(503, "the service is stopping"), false);
        }
        std::string path = PathOfTarget(std::string(request.target()));
        if (beast::websocket::is_upgrade(request)) {
            if (!context_->table->HasWebsocketPath(path)) {
                return Reply(StatusReply(404, "no such WebSocket path"), false);
            }
            stream_.expires_never();
            upgraded_ = true;
            return StartWebsocketSession(std::move(stream_), std::move(request), path, context_,
                                         std::move(slot_), *peerUid_, peer_);
        }
        const bool keepAlive = request.keep_alive();
        Reply(Dispatch(std::move(request), std::move(path)), keepAlive);
    }

    Refusal CheckHeaders(const http::request<http::string_body>& request) const {
        const auto host = request.find(http::field::host);
        const auto origin = request.find(http::field::origin);
        const std::string hostText = host == request.end() ? "" : std::string(host->value());
        const std::string originText = origin == request.end() ? "" : std::string(origin->value());
        return AccessPolicy::CheckHeaders(host == request.end() ? nullptr : &hostText,
                                          origin == request.end() ? nullptr : &originText,
                                          context_->port);
    }

    static ResponseData StatusReply(int status, const std::string& message) {
        ResponseData response;
        SetStatusReply(response, status, message);
        return response;
    }

    ResponseData Dispatch(http::request<http::string_body> request, std::string path) {
        HeaderList headers;
        for (const auto& field : request) {
            headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        RequestData data(std::string(request.method_string()), std::move(path), std::move(headers),
                         std::move(request.body()), peerUid_);
        ResponseData response;
        context_->table->Dispatch(data, response);
        return response;
    }

    void Reply(const ResponseData& data, bool keepAlive) {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->result(static_cast<unsigned>(data.Status()));
        response->version(11);
        for (const auto& header : data.Headers()) {
            response->set(header.first, header.second);
        }
        response->body() = data.Body();
        response->keep_alive(keepAlive);
        response->prepare_payload();
        stream_.expires_after(context_->settings.readTimeout);
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                if (error || response->need_eof()) {
                    return self->Shutdown();
                }
                self->Read();
            });
    }

    void Shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (draining_) {
            return Drain(0);
        }
        stream_.close();
    }

    // Reads and drops what the client still sends after a refused request, so that closing the
    // socket does not reset the connection before the client has read the reply. Bounded in bytes
    // and in time.
    void Drain(std::size_t drained) {
        if (drained > kMostDrainedBytes) {
            return stream_.close();
        }
        stream_.expires_after(context_->settings.readTimeout);
        stream_.async_read_some(
            net::buffer(drainBuffer_),
            [self = shared_from_this(), drained](beast::error_code error, std::size_t count) {
                if (error) {
                    return self->stream_.close();
                }
                self->Drain(drained + count);
            });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<ServerContext> context_;
    std::shared_ptr<ConnectionSlot> slot_;
    const bool refused_;
    const std::optional<std::uint32_t> peerUid_;
    const std::string peer_;
    // Once the connection became a WebSocket, the stream belongs to the WebSocket session.
    bool upgraded_ = false;
    bool draining_ = false;
    std::array<char, 16 * 1024> drainBuffer_;
    beast::tcp_stream::executor_type executor_;
};

}  // namespace

void StartHttpSession(tcp::socket socket, std::shared_ptr<ServerContext> context,
                      Admission admission) {
    auto session = std::make_shared<HttpSession>(std::move(socket), context, std::move(admission));
    context->Track(session);
    session->Run();
}

}  // namespace Http
}  // namespace Vorn
