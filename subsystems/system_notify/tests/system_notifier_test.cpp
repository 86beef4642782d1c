/*
 * Checks how SystemNotifier passes device events to registered callbacks, using a fake source
 * instead of a socket. InjectedSource keeps the sink it is given at Start, and Raise calls that
 * sink directly on the test's thread. The callbacks' effects can therefore be compared right after
 * Raise, with no lock or wait. The last test covers a source that cannot start, a null source and
 * hot key registration.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "vorn/process/session_user.h"
#include "vorn/system_notify/system_notifier.h"

namespace Vorn {
namespace {

// A source that the test drives from its own thread.
class InjectedSource : public DeviceEventSource {
public:
    explicit InjectedSource(bool canStart = true) : canStart_(canStart) {}
    // A source built with canStart false refuses without keeping the sink, so a later Raise does
    // nothing.
    bool Start(const DeviceEventSink& sink) override {
        if (canStart_) {
            sink_ = sink;
        }
        return canStart_;
    }
    void Stop() override { sink_ = nullptr; }
    void Raise(const DeviceEvent& event) {
        if (sink_) {
            sink_(event);
        }
    }

private:
    bool canStart_;
    DeviceEventSink sink_;
};

struct NotifierFixture : ::testing::Test {
    NotifierFixture() {
        auto owned = std::make_unique<InjectedSource>();
        // The raw pointer is taken before the move, which leaves owned null. The notifier owns the
        // source, so this pointer is valid only while the notifier keeps it.
        source = owned.get();
        notifier = std::make_unique<SystemNotifier>(std::move(owned));
    }
    InjectedSource* source;
    std::unique_ptr<SystemNotifier> notifier;
    std::vector<std::string> calls;
};

TEST_F(NotifierFixture, HandsEachEventToTheCallbacksOfItsKindInOrder) {
    notifier->AddDeviceInsertCallback([this](const std::vector<std::string>& paths) {
        calls.push_back("insert1:" + paths.at(0) + "," + paths.at(1));
    });
    notifier->AddDeviceInsertCallback(
        [this](const std::vector<std::string>& paths) { calls.push_back("insert2"); });
    notifier->AddDeviceRemoveCallback([this](const std::vector<std::string>& paths) {
        calls.push_back("remove:" + paths.at(0));
    });
    ASSERT_TRUE(notifier->Start());

    source->Raise({DeviceAction::Arrival, {"a", "b"}});
    source->Raise({DeviceAction::Removal, {"c"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"insert1:a,b", "insert2", "remove:c"}));

    notifier->Stop();
    source->Raise({DeviceAction::Removal, {"d"}});
    // Still the three calls from before Stop: the event with "d" must add nothing.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(NotifierFixture, ACallbackThatThrowsOrAddsCallbacksLeavesTheOthersRunning) {
    notifier->AddDeviceRemoveCallback(
        [](const std::vector<std::string>&) { throw std::runtime_error("broken"); });
    notifier->AddDeviceRemoveCallback([this](const std::vector<std::string>&) {
        calls.push_back("second");
        // Registers from inside a running callback. A notifier that held a non-recursive mutex
        // during its calls would block here, and one that walked its live list could run the new
        // callback within the same event.
        notifier->AddDeviceRemoveCallback(
            [this](const std::vector<std::string>&) { calls.push_back("added"); });
    });
    ASSERT_TRUE(notifier->Start());
    source->Raise({DeviceAction::Removal, {"x"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    // The first event added one "added" callback, which did not run for that event. This second
    // event runs "second", which registers another, and then the one from the first round, so
    // "added" appears once and not twice.
    source->Raise({DeviceAction::Removal, {"x"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "second", "added"}));
}

// A hot key registered without a desktop is kept, to be grabbed once one appears.
TEST(SystemNotifier, ReportsASourceThatCannotStartAndTakesHotKeysWithoutADesktop) {
    Processes::SetSessionUserLookup([] { return std::nullopt; });  // nobody at the desktop
    SystemNotifier notifier(std::make_unique<InjectedSource>(false));
    EXPECT_FALSE(notifier.Start());
    std::function<void()> onPress = [] {};
    // Accepted although Start has just failed, so registration does not depend on a running
    // source. Repeating the same pair of numbers is refused.
    EXPECT_TRUE(notifier.AddHotKeyCallback(7, 0x31, onPress));
    EXPECT_FALSE(notifier.AddHotKeyCallback(7, 0x31, onPress));  // registered already
    SystemNotifier withoutSource(nullptr);
    EXPECT_FALSE(withoutSource.Start());
    notifier.Stop();
    // The lookup is not tied to this notifier, so it is replaced before later tests run. The
    // checks above are EXPECTs, which do not leave the test on failure, so this line is still
    // reached.
    Processes::SetSessionUserLookup({});
}

}  // namespace
}  // namespace Vorn
