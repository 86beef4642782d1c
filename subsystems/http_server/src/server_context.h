#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "access_policy.h"
#include "admission_line.h"
#include "connection_budget.h"
#include "route_table.h"
#include "vorn/http_server/server_settings.h"

namespace Vorn {
namespace Http {

// A live connection the server can cut when it stops.
class Closable {
public:
    virtual ~Closable() = default;
    // Closes the socket from the connection's own strand; pending operations end with an error.
    virtual void CloseNow() = 0;
};

// What every connection of one server shares. Connections hold it by shared pointer, so it (and
// the I/O context their sockets belong to) outlives a connection kept by a user after the
// server stopped.
struct ServerContext {
    ServerContext(const ServerSettings& settings, std::shared_ptr<RouteTable> table,
                  std::shared_ptr<AccessPolicy> policy)
        : settings(settings),
          table(std::move(table)),
          policy(std::move(policy)),
          budget(std::make_shared<ConnectionBudget>(settings.maxConnections,
                                                    settings.maxConnectionsPerPeer)),
          admissions(std::make_unique<AdmissionLine>(
              "HttpServer-admit", settings.maxConnectionsAwaitingAdmission,
              settings.maxConnectionsAwaitingAdmissionPerPeer,
              [policy = this->policy](std::uint32_t uid) { return policy->CheckPeer(uid); })),
          io(std::make_shared<boost::asio::io_context>()) {}

    // Runs `work` later on the executor unless the server has stopped: the way threads outside
    // the server hand work to a connection.
    template <typename Executor, typename Work>
    bool PostFromOutside(const Executor& executor, Work&& work) {
        return WhileRunning([&] { boost::asio::post(executor, std::forward<Work>(work)); });
    }

    // As PostFromOutside, but a caller that runs the server's I/O finds the connection's strand
    // idle runs `work` at once, on its own thread: a push from a route handler goes out without
    // waking another thread. Work handed over earlier still runs first.
    template <typename Strand, typename Work>
    bool DispatchFromOutside(const Strand& strand, Work&& work) {
        return WhileRunning([&] { boost::asio::dispatch(strand, std::forward<Work>(work)); });
    }

    // Asks anew whether the account of an open connection may still use the server, as each of
    // its requests and WebSocket texts comes in: an account may lose its right while its
    // connection stays open (the desktop's user changed). An answer that needs no account rule
    // comes at once; the rule is asked on the admission line, off the I/O threads, and `then`
    // runs with its answer on `executor`. The question takes no place in the line, so that new
    // connections crowding it never refuse an open one. When the line cannot take it (stopped, or
    // its thread cannot start), the answer is TooManyConnections; once the server has stopped,
    // `then` does not run. The caller holds the connection, and with it this context, until
    // `then` has run or been dropped.
    template <typename Executor>
    void RecheckPeer(std::uint32_t uid, const Executor& executor,
                     std::function<void(Refusal)> then) {
        if (const auto answer = policy->CheckPeerAtOnce(uid)) {
            return then(*answer);
        }
        auto waiting = std::make_shared<std::function<void(Refusal)>>(std::move(then));
        const bool queued = admissions->Submit(
            uid,
            [this, executor, waiting](Refusal answer) {
                PostFromOutside(executor, [waiting, answer] { (*waiting)(answer); });
            },
            AdmissionLine::Place::Uncounted);
        if (!queued) {
            (*waiting)(Refusal::TooManyConnections);
        }
    }

    void Track(const std::shared_ptr<Closable>& connection) {
        std::lock_guard<std::mutex> lock(trackMutex);
        tracked.remove_if([](const std::weak_ptr<Closable>& entry) { return entry.expired(); });
        tracked.push_back(connection);
    }

    // Stops taking work from outside and closes every live connection.
    void CloseAll() {
        {
            std::unique_lock<std::shared_mutex> lock(runningMutex);
            running = false;
        }
        std::list<std::weak_ptr<Closable>> connections;
        {
            std::lock_guard<std::mutex> lock(trackMutex);
            connections.swap(tracked);
        }
        for (const auto& entry : connections) {
            if (auto connection = entry.lock()) {
                connection->CloseNow();
            }
        }
    }

    const ServerSettings settings;
    const std::shared_ptr<RouteTable> table;
    const std::shared_ptr<AccessPolicy> policy;
    const std::shared_ptr<ConnectionBudget> budget;
    // Where connections wait for the account rule's answer: new ones before they are served,
    // open ones before each request and WebSocket text.
    const std::unique_ptr<AdmissionLine> admissions;
    const std::shared_ptr<boost::asio::io_context> io;
    std::uint16_t port = 0;
    // Whether the program is winding down, when it says (LocalServer::RefuseRequestsWhile).
    std::function<bool()> stopping;

    bool Stopping() const { return stopping && stopping(); }

private:
    // Hands work over unless the server has stopped. The lock is shared, so pushes from several
    // threads do not wait for each other's writes.
    template <typename Handover>
    bool WhileRunning(Handover&& handover) {
        std::shared_lock<std::shared_mutex> lock(runningMutex);
        if (!running) {
            return false;
        }
        handover();
        return true;
    }

    std::shared_mutex runningMutex;
    bool running = true;
    std::mutex trackMutex;
    std::list<std::weak_ptr<Closable>> tracked;
};

}  // namespace Http
}  // namespace Vorn
