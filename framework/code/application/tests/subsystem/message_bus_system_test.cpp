/*
 * Exercises the message bus: how topics are named, the order of delivery, removal of
 * subscriptions, tracing, and what happens when a callback throws or changes the bus. The first
 * fixture notes each delivery as "who:text" in one vector, so a single comparison checks both the
 * receivers and their order. Asynchronous publishing hands the work to the thread pool of the
 * global application, so the second fixture installs a fake application with a running pool. The
 * last test shows what happens when the application or its pool is absent.
 */
#include "vorn/subsystem/message_bus_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "application/fake_application.h"
#include "vorn/application/global_application.h"
#include "vorn/application/performance_trace_hook.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/thread/thread_pool_system.h"

namespace {

using Vorn::Any;
using Vorn::AnyCast;
using Vorn::MessageBusSystem;

// Opens the subsystem's protected life-cycle calls to the tests.
class TestBus : public MessageBusSystem {
public:
    using MessageBusSystem::Stop;
};

// What the performance trace hook was told, one "category:name" a pass.
std::vector<std::string> traced;

// The hook is a free function, so it reports through the global vector. A negative duration adds "
// negative" to the entry, which makes the exact comparisons in the tests fail.
void RecordTrace(double* elapsedMs, const char* category, const char* name) {
    traced.push_back(std::string(category) + ":" + name + (*elapsedMs >= 0 ? "" : " negative"));
}

// Installs the trace hook for one test and removes it again.
class TraceHookScope {
public:
    // Clearing first drops entries left by an earlier test. The destructor removes the global hook
    // even when a test returns early.
    TraceHookScope() {
        traced.clear();
        Vorn::PerformanceTraceHook = &RecordTrace;
    }
    ~TraceHookScope() { Vorn::PerformanceTraceHook = nullptr; }
};

// Records, in order, which subscriber saw which text.
class MessageBusSystemTest : public ::testing::Test {
protected:
    // The callback reads the first value as std::string, which is why the tests wrap their
    // literals in std::string before publishing.
    MessageBusSystem::Callback Recorder(const std::string& who) {
        return [this, who](Any value, Any) {
            seen.push_back(who + ":" + AnyCast<std::string>(value));
        };
    }

    TestBus bus;
    std::vector<std::string> seen;
};

TEST_F(MessageBusSystemTest, IdsCountUpAndAreNeverReused) {
    EXPECT_EQ(bus.Subscribe("a", Recorder("x")), 1);
    EXPECT_EQ(bus.Subscribe("b", Recorder("x")), 2);
    bus.Clear();
    // Clear drops the subscriptions but not the counter: 1 and 2 were handed out, so the next id
    // is 3. An old id can therefore never remove a newer subscription.
    EXPECT_EQ(bus.Subscribe("a", Recorder("x")), 3);
    bus.Publish("b", std::string("gone"), Any());
    EXPECT_TRUE(seen.empty());
}

TEST_F(MessageBusSystemTest, SubscribersRunInOrderEachWithItsOwnCopies) {
    bus.Subscribe("topic", [this](Any value, Any second) {
        *value.Get<std::string>() += "-changed";  // a private copy: the next one must not see it
        seen.push_back("first:" + AnyCast<std::string>(value) + "/" +
                       std::to_string(AnyCast<int>(second)));
    });
    bus.Subscribe("topic", Recorder("second"));
    bus.Subscribe("other", Recorder("other"));
    bus.Publish("topic", std::string("v"), 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:v-changed/5", "second:v"}));
}

// Each case subscribes in one form and publishes in another; both name the same topic.
struct TopicCase {
    const char* name;
    std::function<void(MessageBusSystem&, const MessageBusSystem::Callback&)> subscribe;
    std::function<void(MessageBusSystem&)> publish;
};

TEST_F(MessageBusSystemTest, TopicFormsMeetOnTheSameText) {
    const std::string text = "t";
    // Two keys are joined with "+", an empty second key adds nothing, and integers become decimal
    // digits. So the keys -1 and 2 publish to "-1+2", the text that the fourth case subscribes to.
    const TopicCase cases[] = {
        {"two keys / joined", [](auto& b, auto& cb) { b.Subscribe("pen", "battery", cb); },
         [&](auto& b) { b.Publish("pen+battery", text, Any()); }},
        {"empty second key / first key", [](auto& b, auto& cb) { b.Subscribe("pen", "", cb); },
         [&](auto& b) { b.Publish("pen", text, Any()); }},
        {"integer / digits", [](auto& b, auto& cb) { b.Subscribe(7, cb); },
         [&](auto& b) { b.Publish("7", text, Any()); }},
        {"joined / integer keys", [](auto& b, auto& cb) { b.Subscribe("-1+2", cb); },
         [&](auto& b) { b.Publish(-1, 2, text, Any()); }},
        {"integer keys / text keys", [](auto& b, auto& cb) { b.Subscribe(3, 4, cb); },
         [&](auto& b) { b.Publish("3", "4", text, Any()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case keeps subscriptions of earlier cases from answering. The
        // recorder still writes to the fixture's vector, so that is cleared as well.
        TestBus fresh;
        seen.clear();
        c.subscribe(fresh, Recorder("s"));
        c.publish(fresh);
        EXPECT_EQ(seen, (std::vector<std::string>{"s:t"}));
    }
}

TEST_F(MessageBusSystemTest, UnsubscribingByIdAndByTopic) {
    const int joined = bus.Subscribe("pen+battery", Recorder("joined"));
    bus.Subscribe("pen", "battery", Recorder("keys"));
    bus.Subscribe(1, 2, Recorder("numbers"));
    const int kept = bus.Subscribe("pen", Recorder("pen"));

    bus.Unsubscribe(999);  // unknown: nothing changes
    bus.UnsubscribeTopic("1+2");
    // This removes both subscriptions to "pen+battery", the one made with joined text and the one
    // made with two keys. "pen" is a topic of its own and stays.
    bus.UnsubscribeTopic("pen", "battery");
    bus.Unsubscribe(joined);  // already gone with its topic
    for (const char* topic : {"1+2", "pen+battery", "pen"}) {
        bus.Publish(topic, std::string(topic), Any());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"pen:pen"}));

    bus.Unsubscribe(kept);
    bus.Publish("pen", std::string("again"), Any());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MessageBusSystemTest, StopDropsSubscriptionsButTheBusStaysOpen) {
    bus.Subscribe("a", Recorder("old"));
    bus.Stop();
    bus.Publish("a", std::string("1"), Any());
    // The id is 2, not 1, so Stop leaves the counter running just as Clear does.
    EXPECT_EQ(bus.Subscribe("a", Recorder("new")), 2);
    bus.Publish("a", std::string("2"), Any());
    EXPECT_EQ(seen, (std::vector<std::string>{"new:2"}));
    EXPECT_STREQ(bus.Name(), "MessageBusSystem");
}

TEST_F(MessageBusSystemTest, EmptyCallbackIsRefusedAtSubscription) {
    EXPECT_THROW(bus.Subscribe("a", MessageBusSystem::Callback()), Vorn::InvalidArgumentException);
    // nullptr converts to an empty callback, so the two-key form has to refuse it as well.
    EXPECT_THROW(bus.Subscribe(1, 2, nullptr), Vorn::InvalidArgumentException);
    bus.Subscribe("a", Recorder("s"));
    // A refused callback must leave nothing under "a"; otherwise this publish would try to call
    // it.
    EXPECT_NO_THROW(bus.Publish("a", std::string("v"), Any()));
    EXPECT_EQ(seen, (std::vector<std::string>{"s:v"}));
}

TEST_F(MessageBusSystemTest, EveryPassIsTracedEvenWithoutSubscribers) {
    TraceHookScope hook;
    bus.Subscribe("a", Recorder("s"));
    bus.Publish("a", std::string("v"), Any());
    // Empty values do no harm here, since no subscriber unpacks them.
    bus.Publish("nobody", Any(), Any());
    EXPECT_EQ(traced, (std::vector<std::string>{"MessageBus:a", "MessageBus:nobody"}));
}

TEST_F(MessageBusSystemTest, CallbackExceptionEndsThePassAndReachesThePublisher) {
    TraceHookScope hook;
    bus.Subscribe("a", Recorder("before"));
    bus.Subscribe("a", [](Any, Any) { throw std::runtime_error("refused"); });
    bus.Subscribe("a", Recorder("after"));
    EXPECT_THROW(bus.Publish("a", std::string("v"), Any()), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::string>{"before:v"}));
    // The pass is traced although the exception cut it short.
    EXPECT_EQ(traced, (std::vector<std::string>{"MessageBus:a"}));
}

TEST_F(MessageBusSystemTest, CallbacksMayChangeTheBusDuringAPass) {
    // Declared before the subscription because the callback captures it by reference. It reads the
    // id only when called, and by then Subscribe has stored it.
    int selfId = 0;
    selfId = bus.Subscribe("a", [&](Any value, Any) {
        seen.push_back("self:" + AnyCast<std::string>(value));
        bus.Unsubscribe(selfId);
        bus.Subscribe("a", Recorder("added"));  // not called in this pass
        bus.Publish("b", value, Any());         // nested publish on the same bus
    });
    bus.Subscribe("b", Recorder("nested"));
    bus.Publish("a", std::string("1"), Any());
    bus.Publish("a", std::string("2"), Any());
    // The first publish runs "self", which removes itself, adds "added" and delivers to "nested"
    // before it returns. The second finds only "added" under "a", and with "self" gone nothing is
    // passed on to "b".
    EXPECT_EQ(seen, (std::vector<std::string>{"self:1", "nested:1", "added:2"}));
}

}  // namespace

namespace {

using namespace std::chrono_literals;
// Limits each wait for a worker, so that a lost delivery fails the test instead of hanging it.
constexpr auto kSafetyNet = std::chrono::seconds(30);

// Opens the thread pool subsystem's protected life-cycle calls to the tests.
class TestPool : public Vorn::ThreadPoolSystem {
public:
    using Vorn::ThreadPoolSystem::Initialize;
    using Vorn::ThreadPoolSystem::Stop;
    using Vorn::ThreadPoolSystem::Uninitialize;
};

// A global application holding a running shared thread pool, for the asynchronous publishes.
class MessageBusAsyncTest : public ::testing::Test {
protected:
    // The pool is started before the application is made global, so a publish in a test finds it
    // ready.
    MessageBusAsyncTest() : pool(std::make_shared<TestPool>()) {
        Vorn::MemoryConfiguration configuration;
        pool->Initialize(configuration);
        application.subsystems.push_back(pool);
        Vorn::SetGlobalApplication(&application);
    }
    // The pool is stopped in the destructor's body, while the bus and the application still exist.
    // The global pointer is cleared here too, before the application it points to is destroyed.
    ~MessageBusAsyncTest() override {
        pool->Stop();
        pool->Uninitialize();
        Vorn::SetGlobalApplication(nullptr);
    }

    VornTest::FakeApplication application;
    std::shared_ptr<TestPool> pool;
    TestBus bus;
};

TEST_F(MessageBusAsyncTest, DeliversOnAPoolWorker) {
    std::promise<std::pair<std::string, std::thread::id>> delivered;
    // The thread id is taken inside the callback, the one place where it names the thread that
    // delivers.
    bus.Subscribe("pen", "battery", [&](Any value, Any) {
        delivered.set_value({AnyCast<std::string>(value), std::this_thread::get_id()});
    });
    bus.PublishAsync("pen", "battery", std::string("80"), Any());
    auto result = delivered.get_future();
    // get would block without limit, so the test first makes sure that the result has arrived.
    ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
    const auto [text, thread] = result.get();
    EXPECT_EQ(text, "80");
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(MessageBusAsyncTest, CallbackExceptionStaysOnTheWorker) {
    std::promise<int> delivered;
    bus.Subscribe(1, [](Any, Any) { throw std::runtime_error("lost"); });
    bus.Subscribe(2, [&](Any value, Any) { delivered.set_value(AnyCast<int>(value)); });
    EXPECT_NO_THROW(bus.PublishAsync(1, 5, Any()));
    // The delivery on topic 2 shows that the pool still works after the callback on topic 1 has
    // thrown.
    bus.PublishAsync(2, 6, Any());
    auto result = delivered.get_future();
    ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_EQ(result.get(), 6);
}

TEST(MessageBusWithoutPoolTest, AsynchronousPublishIsDropped) {
    TestBus bus;
    // The callback itself reports a failure, so both publishes below are checked without waiting
    // for anything.
    bus.Subscribe("a", [](Any, Any) { ADD_FAILURE() << "delivered without a thread pool"; });
    Vorn::SetGlobalApplication(nullptr);
    // First case: there is no global application at all. The call must return quietly, with the
    // message dropped.
    EXPECT_NO_THROW(bus.PublishAsync("a", 1, 2));

    VornTest::FakeApplication empty;  // an application without the shared pool
    Vorn::SetGlobalApplication(&empty);
    EXPECT_NO_THROW(bus.PublishAsync("a", 1, 2));
    // Cleared before "empty" goes out of scope, so that the global pointer does not outlive it.
    Vorn::SetGlobalApplication(nullptr);
}

}  // namespace
