#include "websocket_session.h"

#include <atomic>
#include <deque>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "server_context.h"
#include "vorn/application/log_hook.h"

namespace Vorn {
namespace Http {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

std::atomic<std::uint64_t> nextConnectionNumber{1};

// One WebSocket connection. It is listed on its path before its handshake reply goes out, and
// texts pushed until the reply has gone wait behind it. Reads run all the time (for control
// frames and the peer's close); texts to send wait in one queue, written one at a time in the
// order they were sent. The queue's size is counted outside the strand, so a push from any thread
// can see at once that the peer has stopped reading.
//
// The peer's account was let in when the connection opened, but may lose its right while the
// connection lasts (the desktop's user changed): each push asks the policy again, on the pushing
// thread, before the text is queued, and each text received is handed on only once the policy
// has answered again (off the I/O threads). A connection whose account is no longer let in is
// closed at once, and gets nothing more.
class WebsocketSession : public WebsocketConnection,
                         public Closable,
                         public std::enable_shared_from_this<WebsocketSession> {
public:
    WebsocketSession(beast::tcp_stream stream, std::string path,
                     std::shared_ptr<ServerContext> context, std::shared_ptr<ConnectionSlot> slot,
                     std::uint32_t peerUid, std::string peer)
        : ws_(std::move(stream)),
          executor_(ws_.get_executor()),
          path_(std::move(path)),
          context_(std::move(context)),
          slot_(std::move(slot)),
          peerUid_(peerUid),
          peer_(std::move(peer)) {
        beast::error_code error;
        const auto remote = beast::get_lowest_layer(ws_).socket().remote_endpoint(error);
        name_ = "ws#" + std::to_string(nextConnectionNumber++) + "@" +
                (error ? std::string("?") : std::to_string(remote.port()));
    }

    void Accept(http::request<http::string_body> request) {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = context_->settings.readTimeout;
        // A peer that went away without a word, or holds a connection it no longer reads, is
        // found out by its missing answer to a ping.
        timeouts.idle_timeout = context_->settings.websocketIdleTimeout;
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.read_message_max(context_->settings.websocketMessageLimit);
        context_->table->ListConnection(path_, shared_from_this());
        ws_.async_accept(
            request, beast::bind_front_handler(&WebsocketSession::OnAccept, shared_from_this()));
    }

    void SendText(const std::string& text) override {
        if (closed_) {
            return;
        }
        // Asked for each text, as it is pushed: a connection kept from before a change of the
        // desktop's user gets nothing that was pushed after it.
        const Refusal answer = context_->policy->CheckPeer(peerUid_);
        if (answer != Refusal::None) {
            return Refuse(answer);
        }
        const std::size_t bytes = queuedBytes_ += text.size();
        const std::size_t texts = ++queuedTexts_;
        if (bytes > context_->settings.websocketQueueBytes ||
            texts > context_->settings.websocketQueueTexts) {
            queuedBytes_ -= text.size();
            --queuedTexts_;
            if (!closed_.exchange(true)) {
                VORN_HOOK_LOG("Vorn::Http::WebsocketSession", LogFailure)
                    << name_ << " does not read its messages; closing it";
                CloseNow();
            }
            return;
        }
        auto self = shared_from_this();
        auto enqueue = [self, text]() mutable { self->Enqueue(std::move(text)); };
        // Inside its own strand a dispatched text would overtake those still waiting there.
        const bool handedOver = InOwnStrand()
                                    ? context_->PostFromOutside(executor_, std::move(enqueue))
                                    : context_->DispatchFromOutside(executor_, std::move(enqueue));
        if (!handedOver) {
            queuedBytes_ -= text.size();
            --queuedTexts_;
        }
    }

    std::string GetName() const override { return name_; }

    void Close() override {
        context_->PostFromOutside(executor_, [self = shared_from_this()] { self->CloseSocket(); });
    }

    void CloseNow() override {
        net::post(executor_, [self = shared_from_this()] { self->CloseSocket(); });
    }

private:
    // The peer's account may no longer use the server: it is told nothing more.
    void Refuse(Refusal answer) {
        if (!closed_.exchange(true)) {
            context_->policy->Report(answer, peerUid_, peer_ + ", " + name_);
            CloseNow();
        }
    }

    bool InOwnStrand() const {
        const auto* strand = executor_.target<net::strand<net::io_context::executor_type>>();
        return !strand || strand->running_in_this_thread();
    }

    void CloseSocket() {
        closed_ = true;
        beast::get_lowest_layer(ws_).close();
    }

    void OnAccept(beast::error_code error) {
        handshaking_ = false;
        if (error) {
            // Not a valid handshake: the connection ends with this session, unseen by the open
            // and close callbacks.
            closed_ = true;
            DropQueue();
            context_->table->UnlistConnection(path_, shared_from_this());
            return;
        }
        opened_ = true;
        if (!queue_.empty()) {
            Write();  // what was pushed during the handshake goes before what the callbacks push
        }
        context_->table->OpenConnection(path_, shared_from_this());
        Read();
    }

    void Read() {
        ws_.async_read(buffer_,
                       beast::bind_front_handler(&WebsocketSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t) {
        if (error) {
            return Finish();
        }
        auto text = std::make_shared<std::string>(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        const bool isText = ws_.got_text();
        // The next read waits for the answer, so that texts are handed on in their order.
        context_->RecheckPeer(peerUid_, executor_,
                              [self = shared_from_this(), text, isText](Refusal answer) {
                                  self->Receive(*text, isText, answer);
                              });
    }

    void Receive(const std::string& text, bool isText, Refusal answer) {
        if (answer != Refusal::None) {
            // Its read ends with the close, and the connection leaves its path's list then.
            Refuse(answer);
            return Read();
        }
        context_->table->ReceiveMessage(path_, shared_from_this(), text, isText);
        Read();
    }

    void Enqueue(std::string text) {
        if (closed_) {
            return Forget(text.size());
        }
        queue_.push_back(std::move(text));
        if (queue_.size() == 1 && !handshaking_) {
            Write();
        }
    }

    void Write() {
        ws_.text(true);
        ws_.async_write(net::buffer(queue_.front()),
                        beast::bind_front_handler(&WebsocketSession::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code error, std::size_t) {
        Forget(queue_.front().size());
        queue_.pop_front();
        if (error) {
            DropQueue();
            return CloseSocket();
        }
        if (!queue_.empty()) {
            Write();
        }
    }

    void Forget(std::size_t bytes) {
        queuedBytes_ -= bytes;
        --queuedTexts_;
    }

    void DropQueue() {
        while (!queue_.empty()) {
            Forget(queue_.front().size());
            queue_.pop_front();
        }
    }

    // The connection has ended: it leaves the path's list once.
    void Finish() {
        closed_ = true;
        if (opened_) {
            opened_ = false;
            context_->table->CloseConnection(path_, shared_from_this());
        }
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::tcp_stream::executor_type executor_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::atomic<std::size_t> queuedBytes_{0};
    std::atomic<std::size_t> queuedTexts_{0};
    std::atomic<bool> closed_{false};
    bool handshaking_ = true;  // the reply has not gone out yet: queued texts wait
    bool opened_ = false;
    std::string path_;
    std::string name_;
    std::shared_ptr<ServerContext> context_;
    std::shared_ptr<ConnectionSlot> slot_;
    const std::uint32_t peerUid_;
    const std::string peer_;
};

}  // namespace

void StartWebsocketSession(beast::tcp_stream stream, http::request<http::string_body> request,
                           const std::string& path, std::shared_ptr<ServerContext> context,
                           std::shared_ptr<ConnectionSlot> slot, std::uint32_t peerUid,
                           const std::string& peer) {
    auto session = std::make_shared<WebsocketSession>(std::move(stream), path, context,
                                                      std::move(slot), peerUid, peer);
    context->Track(session);
    session->Accept(std::move(request));
}

}  // namespace Http
}  // namespace Vorn
