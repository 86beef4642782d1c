/*
 * Tells registered listeners when the connection state of a network adapter changes. Start opens
 * the routing socket and a stop descriptor, takes a first snapshot of the states and starts a
 * worker thread that waits on both descriptors. When routing messages arrive, the worker takes a
 * new snapshot, compares it with the last one and calls the listeners for each difference, on its
 * own thread. One lock guards starting and stopping, another the listeners.
 */
#include "vorn/extras/system/net_change_notify.h"

#include <poll.h>
#include <unistd.h>

#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "system/adapter_states.h"
#include "system/route_watch.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

class NetChangeNotifyImpl {
public:
    // The worker uses this object's members, and destroying a joinable std::thread ends the
    // program, so the thread is stopped first.
    ~NetChangeNotifyImpl() { Stop(); }

    uint64_t Add(const NetChangeNotify::Listener& listener) {
        std::lock_guard<std::mutex> hold(listenersLock_);
        const uint64_t id = nextId_++;
        listeners_.emplace(id, listener);
        return id;
    }

    bool Remove(uint64_t id) {
        std::lock_guard<std::mutex> hold(listenersLock_);
        // Report works on a copy of the listeners, so one removed during a report may still be
        // called for that change.
        return listeners_.erase(id) > 0;
    }

    bool Start() {
        std::lock_guard<std::mutex> hold(runLock_);
        if (worker_.joinable()) {
            return true;
        }
        if (!watch_.Open()) {
            VORN_HOOK_LOG("Vorn::NetChangeNotify::Start", LogFailure)
                << "cannot listen to routing messages: errno " << errno;
            return false;
        }
        try {
            stopEvent_ =
                WinHandle(OpenWakeDescriptor("the network change watch", WakeWait::Blocking));
        } catch (const SystemException& error) {
            VORN_HOOK_LOG("Vorn::NetChangeNotify::Start", LogFailure) << error.Message();
            // Drops the socket opened above, so a failed start leaves nothing open.
            watch_ = Linux::RouteWatch();
            return false;
        }
        // Read after the watch is open: a change during the reading waits in the socket and is
        // compared later. It must also come before the thread starts, which then has states_ to
        // itself.
        states_ = Linux::ReadAdapterStates();
        worker_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop() {
        std::lock_guard<std::mutex> hold(runLock_);
        if (!worker_.joinable()) {
            return;
        }
        const uint64_t one = 1;
        (void)::write(stopEvent_.Get(), &one, sizeof one);
        if (worker_.get_id() == std::this_thread::get_id()) {
            return;  // asked by a listener: the thread ends after it, and is joined later
        }
        // Run waits on both descriptors until it returns, so they may be closed only after the
        // join.
        worker_.join();
        watch_ = Linux::RouteWatch();
        stopEvent_.Close();
    }

private:
    void Run() {
        SetCurrentThreadName("NetChangeNotify");
        // The descriptors are copied once, so neither may be replaced while the thread runs.
        pollfd waits[2] = {{stopEvent_.Get(), POLLIN, 0}, {watch_.Descriptor(), POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                VORN_HOOK_LOG("Vorn::NetChangeNotify", LogError)
                    << "waiting for routing messages failed: errno " << errno;
                return;
            }
            // Checked before the routing socket, so a stop request is not held up by waiting
            // messages. Any event counts, since poll also reports errors that were not asked for.
            if (waits[0].revents != 0) {
                return;
            }
            // Drain empties the socket, so a burst of messages leads to one comparison. It is
            // false when only other senders' messages were waiting.
            if (waits[1].revents != 0 && watch_.Drain()) {
                HandleChange();
            }
        }
    }

    void HandleChange() {
        try {
            Linux::AdapterStates now = Linux::ReadAdapterStates();
            const auto changes = Linux::StateChanges(states_, now);
            // Stored before the listeners are called, so an exception while reporting does not
            // bring the same changes back next time. The comparison has to come first, because now
            // is moved from here.
            states_ = std::move(now);
            for (const auto& change : changes) {
                Report(change.first, change.second);
            }
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::NetChangeNotify", LogError)
                << "reading the adapters failed: " << error.what();
        }
    }

    void Report(const std::string& name, NetChangeNotify::ConnectState state) {
        auto record = std::make_unique<NetAdapterImpl>(name);
        // An adapter that is gone has nothing left to read; it is told by name.
        record->Refresh();
        // The listeners are copied and called without the lock, so that a listener can add or
        // remove callbacks without blocking on a mutex its own thread holds.
        std::vector<NetChangeNotify::Listener> listeners;
        {
            std::lock_guard<std::mutex> hold(listenersLock_);
            for (const auto& entry : listeners_) {
                listeners.push_back(entry.second);
            }
        }
        for (const auto& listener : listeners) {
            try {
                listener(record, state);
            } catch (const std::exception& error) {
                VORN_HOOK_LOG("Vorn::NetChangeNotify", LogError)
                    << "a listener failed on " << name << ": " << error.what();
            } catch (...) {
                VORN_HOOK_LOG("Vorn::NetChangeNotify", LogError) << "a listener failed on " << name;
            }
            // A listener may move the record out, so the next one gets a new record instead of
            // null.
            if (!record) {
                record = std::make_unique<NetAdapterImpl>(name);
            }
        }
    }

    std::mutex runLock_;
    Linux::RouteWatch watch_;
    WinHandle stopEvent_;
    std::thread worker_;
    // Read and written by the worker only, once it runs.
    Linux::AdapterStates states_;
    std::mutex listenersLock_;
    std::map<uint64_t, NetChangeNotify::Listener> listeners_;
    // Counts up and is not reused after a removal, so an old id cannot remove a newer listener.
    uint64_t nextId_ = 1;
};

NetChangeNotify::NetChangeNotify() : impl_(std::make_unique<NetChangeNotifyImpl>()) {}

NetChangeNotify::~NetChangeNotify() = default;

uint64_t NetChangeNotify::AddCallback(const Listener& listener) {
    return impl_->Add(listener);
}

bool NetChangeNotify::RemoveCallback(uint64_t id) {
    return impl_->Remove(id);
}

bool NetChangeNotify::Start() {
    return impl_->Start();
}

void NetChangeNotify::Stop() {
    impl_->Stop();
}

}  // namespace Vorn
