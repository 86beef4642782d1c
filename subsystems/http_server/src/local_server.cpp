#include "vorn/http_server/local_server.h"

#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "acceptor_steps.h"
#include "http_session.h"
#include "server_context.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Asio opens its sockets without close-on-exec; none of them may reach a program the process
// starts (a listener there would take connections meant for us).
void CloseOnExec(int fd) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Pause before accepting again after the system refused a connection (out of descriptors).
constexpr std::chrono::milliseconds kAcceptRetry{100};

// Starts serving the connection as the policy's `answer` for its peer says: told it is refused,
// served, or closed for want of a place.
void Begin(const std::shared_ptr<ServerContext>& context, tcp::socket socket, Admission admission,
           Refusal answer) {
    Settle(admission, answer, *context->policy, *context->budget);
    if (admission.slot) {
        StartHttpSession(std::move(socket), context, std::move(admission));
    } else {
        boost::system::error_code ignored;
        socket.close(ignored);
    }
}

// A connection whose peer account waits for the policy's answer. The socket goes before the
// context that owns its I/O.
struct AwaitingAnswer {
    std::shared_ptr<ServerContext> context;
    tcp::socket socket;
    Admission admission;
};

}  // namespace

struct LocalServer::Impl {
    Impl(const ServerSettings& settings, std::shared_ptr<AccessPolicy> policy)
        : context(std::make_shared<ServerContext>(
              settings, std::make_shared<RouteTable>(),
              policy ? std::move(policy) : std::make_shared<AccessPolicy>())),
          acceptor(*context->io),
          acceptStrand(net::make_strand(*context->io)),
          retryTimer(*context->io) {}

    // Each accepted connection gets a strand of its own; the acceptor's own work (accepting,
    // waiting to accept again, closing at the stop) runs on the accept strand, one step at a time.
    void Accept() {
        acceptor.async_accept(
            net::make_strand(*context->io),
            net::bind_executor(acceptStrand,
                               [this](boost::system::error_code error, tcp::socket socket) {
                                   OnAccept(error, std::move(socket));
                               }));
    }

    void OnAccept(boost::system::error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        TellAcceptorStep(AcceptorStep::Taking);
        if (error) {
            VORN_HOOK_LOG("Vorn::Http::LocalServer", LogFailure)
                << "accept failed: " << error.message();
            retryTimer.expires_after(kAcceptRetry);
            retryTimer.async_wait(
                net::bind_executor(acceptStrand, [this](boost::system::error_code waited) {
                    if (!waited) {
                        Accept();
                    }
                }));
            return;
        }
        CloseOnExec(socket.native_handle());
        // Decided before anything is read, so that a peer that may not use the server, or has
        // used up its places, holds none while it lingers.
        Admission admission = IdentifyPeer(socket.native_handle());
        if (const auto answer = context->policy->CheckPeerAtOnce(admission.uid)) {
            Begin(context, std::move(socket), std::move(admission), *answer);
        } else {
            AwaitAnswer(std::move(socket), std::move(admission));
        }
        Accept();
    }

    // The account rule may wait long (for the system bus): it is asked on the admission thread,
    // once for all the connections of the account waiting, and each connection comes back to its
    // strand with the answer.
    void AwaitAnswer(tcp::socket socket, Admission admission) {
        const std::uint32_t uid = *admission.uid;
        auto waiting = std::make_shared<AwaitingAnswer>(
            AwaitingAnswer{context, std::move(socket), std::move(admission)});
        const bool queued = context->admissions->Submit(uid, [waiting](Refusal answer) {
            // Once the server stops, the connection is dropped (and closed) here.
            waiting->context->PostFromOutside(waiting->socket.get_executor(), [waiting, answer] {
                Begin(waiting->context, std::move(waiting->socket), std::move(waiting->admission),
                      answer);
            });
        });
        if (!queued) {
            context->policy->Report(Refusal::TooManyConnections, waiting->admission.uid,
                                    waiting->admission.peer);
            boost::system::error_code ignored;
            waiting->socket.close(ignored);
        }
    }

    void RunThread(int index) {
        SetCurrentThreadName("HttpServer-io-" + std::to_string(index));
        for (;;) {
            try {
                context->io->run();
                break;
            } catch (const std::exception& error) {
                VORN_HOOK_LOG("Vorn::Http::LocalServer", LogError)
                    << "connection work failed: " << error.what();
            } catch (...) {
                VORN_HOOK_LOG("Vorn::Http::LocalServer", LogError) << "connection work failed";
            }
        }
        std::lock_guard<std::mutex> lock(threadsMutex);
        ++finishedThreads;
        threadsDone.notify_all();
    }

    std::shared_ptr<ServerContext> context;
    tcp::acceptor acceptor;
    net::strand<net::io_context::executor_type> acceptStrand;
    net::steady_timer retryTimer;
    std::vector<std::thread> threads;
    bool stopped = false;  // for good: Listen and Serve do nothing any more
    std::mutex threadsMutex;
    std::condition_variable threadsDone;
    std::size_t finishedThreads = 0;
};

LocalServer::LocalServer(const ServerSettings& settings, std::shared_ptr<AccessPolicy> policy)
    : impl_(std::make_unique<Impl>(settings, std::move(policy))) {}

LocalServer::~LocalServer() {
    Stop();
}

void LocalServer::Listen() {
    if (impl_->stopped || impl_->acceptor.is_open()) {
        return;
    }
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"),
                                 impl_->context->settings.port);
    boost::system::error_code error;
    impl_->acceptor.open(endpoint.protocol(), error);
    if (!error) {
        CloseOnExec(impl_->acceptor.native_handle());
        impl_->acceptor.set_option(net::socket_base::reuse_address(true), error);
    }
    if (!error) {
        impl_->acceptor.bind(endpoint, error);
    }
    if (!error) {
        impl_->acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        VORN_THROW(SystemException,
                   "Cannot listen on 127.0.0.1:" + std::to_string(impl_->context->settings.port),
                   error.message(), error.value());
    }
    impl_->context->port = impl_->acceptor.local_endpoint().port();
    impl_->context->table->SetPort(impl_->context->port);
}

void LocalServer::RefuseRequestsWhile(std::function<bool()> stopping) {
    impl_->context->stopping = std::move(stopping);
}

void LocalServer::Serve() {
    if (impl_->stopped || !impl_->threads.empty()) {
        return;
    }
    Listen();
    impl_->Accept();
    const int count = std::max(1, impl_->context->settings.threads);
    for (int index = 0; index < count; ++index) {
        impl_->threads.emplace_back([this, index] { impl_->RunThread(index); });
    }
}

void LocalServer::Start() {
    Listen();
    Serve();
}

void LocalServer::Stop() {
    if (impl_->stopped) {
        return;
    }
    impl_->stopped = true;
    if (impl_->threads.empty()) {
        // Bound but never served: no thread touches the acceptor, and the waiting connections
        // are refused as it closes.
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->context->admissions->Stop();
        impl_->context->table->Clear();
        impl_->context->table->SetPort(0);
        return;
    }
    // Connections are told to close while the pending accept still keeps run() going: told
    // after the acceptor's close, a connection whose last operation had just ended could be
    // handed its close after run() returned for want of work, and that handler, never run,
    // would keep the connection and with it this server's context alive for good.
    impl_->context->CloseAll();
    net::post(impl_->acceptStrand, [this] {
        TellAcceptorStep(AcceptorStep::Closing);
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->retryTimer.cancel();
    });
    TellAcceptorStep(AcceptorStep::CloseHandedOver);
    {
        // Closed connections finish their pending operations and leave; then run() returns.
        std::unique_lock<std::mutex> lock(impl_->threadsMutex);
        if (!impl_->threadsDone.wait_for(lock, impl_->context->settings.windDown, [this] {
                return impl_->finishedThreads == impl_->threads.size();
            })) {
            impl_->context->io->stop();
        }
    }
    for (auto& thread : impl_->threads) {
        thread.join();
    }
    impl_->threads.clear();
    // Connections still waiting for their peer's answer are closed, and requests waiting for it
    // dropped; an answer still being looked up is waited for (the lookup bounds its own time)
    // and then dropped.
    impl_->context->admissions->Stop();
    impl_->context->table->Clear();
    impl_->context->table->SetPort(0);
}

std::uint16_t LocalServer::GetPort() const {
    return impl_->context->table->GetPort();
}

Server& LocalServer::GetServer() {
    return *impl_->context->table;
}

}  // namespace Http
}  // namespace Vorn
