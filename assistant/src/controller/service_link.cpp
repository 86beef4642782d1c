#include "controller/service_link.h"

#include "controller/proxy_client.h"
#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

#define LINK_LOG(level) VORN_HOOK_LOG(__func__, level)

ServiceLink::ServiceLink(ClientFactory makeClient, RecordLookup lookUpRecord,
                         std::chrono::milliseconds relinkWait)
    : makeClient_(std::move(makeClient)),
      lookUpRecord_(std::move(lookUpRecord)),
      relinkWait_(relinkWait) {
    thread_ = std::thread([this] { Run(); });
}

ServiceLink::~ServiceLink() {
    Stop();
}

void ServiceLink::ServiceFound() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        found_ = true;
    }
    wake_.notify_all();
}

void ServiceLink::Stop() {
    std::shared_ptr<ProxyClient> client;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        client = client_;
    }
    wake_.notify_all();
    // Ends an attempt that the link thread may be waiting for.
    if (client) {
        client->Disconnect();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void ServiceLink::Run() {
    Vorn::SetCurrentThreadName("WSSLink");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (found_) {
            found_ = false;
            lock.unlock();
            try {
                Relink();
            } catch (const std::exception& error) {
                LINK_LOG(Vorn::LogError) << "link not made: " << error.what();
            }
            lock.lock();
        } else if (lost_) {
            WaitForRecord(lock);
        } else {
            wake_.wait(lock, [this] { return stopping_ || found_ || lost_; });
        }
    }
}

// After a lost link: the discovery only reports a changed record, so the record is looked at
// here once the wait is over; a report that comes first takes over.
void ServiceLink::WaitForRecord(std::unique_lock<std::mutex>& lock) {
    if (wake_.wait_for(lock, relinkWait_, [this] { return stopping_ || found_; })) {
        return;
    }
    lock.unlock();
    const bool present = lookUpRecord_().has_value();
    lock.lock();
    if (present && lost_ && !stopping_) {
        LINK_LOG(Vorn::LogInfo) << "link lost while the service's record stands: linking again";
        found_ = true;
    }
}

// A report of the record that the open link was made from changes nothing: after a lost link the
// record check above may link again before the discovery reports the same new record, and
// replacing that fresh link would drop what the service pushes to it meanwhile.
void ServiceLink::Relink() {
    const std::optional<std::string> record = lookUpRecord_();
    std::shared_ptr<ProxyClient> previous;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (open_ && record && record == clientRecord_) {
            return;
        }
        previous = std::move(client_);
        lost_ = false;
        open_ = false;
    }
    if (previous) {
        previous->Disconnect();
        previous.reset();
    }
    std::shared_ptr<ProxyClient> client = makeClient_();
    if (!client) {
        return;
    }
    unsigned long generation = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) {
            return;
        }
        generation = ++generation_;
        client_ = client;
        clientRecord_ = record;
    }
    client->SetClosedCallback([this, generation] { LinkLost(generation); });
    if (!client->Connect()) {
        LinkLost(generation);
        return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = generation == generation_ && !lost_;
}

void ServiceLink::LinkLost(unsigned long generation) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (generation != generation_) {
            return;
        }
        lost_ = true;
        open_ = false;
    }
    wake_.notify_all();
}
