#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ProxyClient;

// Keeps the one WebSocket client to the service, on a thread of its own ("WSSLink"): a discovery
// report replaces the client and connects the new one unless the open link was made from the
// record as it stands, and a link that closes or finally fails is made again once the service's
// record is still (or again) there after a wait. The
// discovery thread therefore never blocks for a connection attempt, a replaced client is
// disconnected before it is freed, and Stop ends a waiting attempt instead of waiting for it.
class ServiceLink {
public:
    // Makes the next client, from the record as it stands now; null when none can be made.
    using ClientFactory = std::function<std::shared_ptr<ProxyClient>()>;
    // The service's record as it stands now, as a text that changes whenever the record does;
    // empty when there is none.
    using RecordLookup = std::function<std::optional<std::string>()>;

    ServiceLink(ClientFactory makeClient, RecordLookup lookUpRecord,
                std::chrono::milliseconds relinkWait);
    ~ServiceLink();
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    // The discovery reported the service: link (again) as soon as possible.
    void ServiceFound();
    // Disconnects the client and ends the thread; later reports are ignored.
    void Stop();

private:
    void Run();
    void Relink();
    void LinkLost(unsigned long generation);
    void WaitForRecord(std::unique_lock<std::mutex>& lock);

    ClientFactory makeClient_;
    RecordLookup lookUpRecord_;
    std::chrono::milliseconds relinkWait_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool found_ = false;
    bool lost_ = false;
    bool stopping_ = false;
    // Counts the clients made, so that a late report of a replaced client changes nothing.
    unsigned long generation_ = 0;
    std::shared_ptr<ProxyClient> client_;
    // The record client_ was made from, and whether it is open.
    std::optional<std::string> clientRecord_;
    bool open_ = false;
    std::thread thread_;
};
