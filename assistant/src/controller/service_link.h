#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ProxyClient;

// Keeps the one WebSocket client to the service, on a thread of its own ("WSSLink"): every
// discovery report replaces the client and connects the new one, and a link that closes or finally
// fails is made again once the service's record is still (or again) there after a wait. The
// discovery thread therefore never blocks for a connection attempt, a replaced client is
// disconnected before it is freed, and Stop ends a waiting attempt instead of waiting for it.
class ServiceLink {
public:
    // Makes the next client, from the record as it stands now; null when none can be made.
    using ClientFactory = std::function<std::shared_ptr<ProxyClient>()>;
    // Whether the service's record is there now.
    using RecordCheck = std::function<bool()>;

    ServiceLink(ClientFactory makeClient, RecordCheck recordPresent,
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
    RecordCheck recordPresent_;
    std::chrono::milliseconds relinkWait_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool found_ = false;
    bool lost_ = false;
    bool stopping_ = false;
    // Counts the clients made, so that a late report of a replaced client changes nothing.
    unsigned long generation_ = 0;
    std::shared_ptr<ProxyClient> client_;
    std::thread thread_;
};
