#include "vorn/subsystem/message_bus_system.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <utility>

#include "vorn/application/performance_trace_hook.h"
#include "vorn/component/thread_pool.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {

// Reports one delivery pass to the performance trace hook, also when a callback's exception ends
// the pass. The hook is set once, during the application's Init, so the pass reads it once and
// does not read the clock at all without one.
class DeliveryTrace {
public:
    explicit DeliveryTrace(const std::string& topic) : hook_(PerformanceTraceHook), topic_(topic) {
        if (hook_ != nullptr) {
            start_ = std::chrono::steady_clock::now();
        }
    }
    ~DeliveryTrace() {
        if (hook_ == nullptr) {
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start_);
        double milliseconds = static_cast<double>(elapsed.count() / 1000000);
        hook_(&milliseconds, "MessageBus", topic_.c_str());
    }
    DeliveryTrace(const DeliveryTrace&) = delete;
    DeliveryTrace& operator=(const DeliveryTrace&) = delete;

private:
    const PerformanceTraceHookType hook_;
    const std::string& topic_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

MessageBusSystem::MessageBusSystem() = default;
MessageBusSystem::~MessageBusSystem() = default;

const char* MessageBusSystem::Name() const {
    return "MessageBusSystem";
}

bool MessageBusSystem::Initialize(Configuration&) {
    return true;
}

void MessageBusSystem::Uninitialize() {}

void MessageBusSystem::Stop() {
    Clear();
}

int MessageBusSystem::Subscribe(const std::string& topic, const Callback& callback) {
    // An empty callback would only fail later, in the publisher's thread or unseen on a worker.
    if (!callback) {
        VORN_THROW(InvalidArgumentException, "empty message bus callback", topic);
    }
    auto slot = std::make_shared<Slot>();
    slot->callback = callback;
    std::lock_guard<std::mutex> lock(busLock_);
    const auto found = subscriptions_.find(topic);
    auto grown = std::make_shared<SlotList>();
    if (found != subscriptions_.end()) {
        grown->reserve(found->second->size() + 1);
        *grown = *found->second;
    }
    slot->id = ++lastId_;
    grown->push_back(slot);
    subscriptions_.insert_or_assign(topic, std::move(grown));
    return slot->id;
}

void MessageBusSystem::Unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(busLock_);
    const auto hasId = [id](const std::shared_ptr<const Slot>& slot) { return slot->id == id; };
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        const SlotList& slots = *it->second;
        if (std::none_of(slots.begin(), slots.end(), hasId)) {
            ++it;
            continue;
        }
        auto remaining = std::make_shared<SlotList>();
        std::remove_copy_if(slots.begin(), slots.end(), std::back_inserter(*remaining), hasId);
        if (remaining->empty()) {
            it = subscriptions_.erase(it);
        } else {
            it->second = std::move(remaining);
            ++it;
        }
    }
}

void MessageBusSystem::UnsubscribeTopic(const std::string& topic) {
    std::lock_guard<std::mutex> lock(busLock_);
    subscriptions_.erase(topic);
}

void MessageBusSystem::Clear() {
    std::lock_guard<std::mutex> lock(busLock_);
    subscriptions_.clear();
}

MessageBusSystem::SharedSlotList MessageBusSystem::SlotsOf(const std::string& topic) {
    std::lock_guard<std::mutex> lock(busLock_);
    const auto found = subscriptions_.find(topic);
    return found != subscriptions_.end() ? found->second : nullptr;
}

void MessageBusSystem::Publish(const std::string& topic, Vorn::Any first, Vorn::Any second) {
    const SharedSlotList slots = SlotsOf(topic);
    DeliveryTrace trace(topic);
    if (!slots) {
        return;
    }
    for (const auto& slot : *slots) {
        // Each callback gets holders of its own; a held text is shared until one of them changes
        // it, so a copy per subscriber costs no allocation.
        slot->callback(first, second);
    }
}

void MessageBusSystem::PublishAsync(const std::string& topic, Vorn::Any first, Vorn::Any second) {
    PostToThreadPool([this, topic, first = std::move(first), second = std::move(second)] {
        Publish(topic, first, second);
    });
}

void MessageBusSystem::PublishAsync(const std::string& key1, const std::string& key2,
                                    Vorn::Any first, Vorn::Any second) {
    PostToThreadPool([this, key1, key2, first = std::move(first), second = std::move(second)] {
        Publish(key1, key2, first, second);
    });
}

// The delivery runs inside a packaged task whose future is dropped: what a callback throws there
// is kept in the task and never leaves the worker.
void MessageBusSystem::PostToThreadPool(std::function<void()> delivery) {
    Component::ThreadPool* pool = GetThreadPool();
    if (pool == nullptr) {
        return;  // without the shared pool there is nowhere to deliver
    }
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(delivery));
    pool->Post(std::function<void()>([task] { (*task)(); }));
}

}  // namespace Vorn
