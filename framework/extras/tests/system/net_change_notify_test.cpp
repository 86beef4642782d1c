/*
 * Checks the reports about network adapters, first as a pure comparison of two state tables and
 * then live. The live test runs in a private network, where ip commands change a veth pair and a
 * Heard object collects what the notifier tells its listeners. Each command is followed by a wait
 * for its report, so the order of the steps is part of the test.
 */
#include "vorn/extras/system/net_change_notify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "system/adapter_states.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/private_network.h"

namespace {

using Vorn::NetChangeNotify;
using Vorn::Testing::RunIp;

TEST(NetChangeNotifyTest, ReportsNewChangedAndVanishedAdapters) {
    using Changes = std::vector<std::pair<std::string, NetChangeNotify::ConnectState>>;
    const Vorn::Linux::AdapterStates before = {{"a", NetChangeNotify::None},
                                               {"b", NetChangeNotify::Internet},
                                               {"c", NetChangeNotify::NoTraffic}};
    // Changes in the new table come first, in name order, then the vanished adapters as None. From
    // a, b, c to b, d the result is b, d, a, c. A vanished adapter is reported even when it was
    // None already, as a is; an unchanged one is left out.
    const struct {
        Vorn::Linux::AdapterStates after;
        Changes expected;
    } cases[] = {
        {before, {}},
        {{{"a", NetChangeNotify::Internet},
          {"b", NetChangeNotify::Internet},
          {"c", NetChangeNotify::NoTraffic}},
         {{"a", NetChangeNotify::Internet}}},
        {{{"b", NetChangeNotify::None}, {"d", NetChangeNotify::NoTraffic}},
         {{"b", NetChangeNotify::None},
          {"d", NetChangeNotify::NoTraffic},
          {"a", NetChangeNotify::None},
          {"c", NetChangeNotify::None}}},
        {{},
         {{"a", NetChangeNotify::None},
          {"b", NetChangeNotify::None},
          {"c", NetChangeNotify::None}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Linux::StateChanges(before, c.after), c.expected);
    }
}

// What the listeners heard, one "name=state" text for each report.
class Heard {
public:
    // The function keeps a pointer to this object, so the Heard must outlive the notifier it is
    // registered with.
    NetChangeNotify::Listener Listener(const std::string& tag = "") {
        return [this, tag](std::unique_ptr<Vorn::NetAdapterImpl>& record,
                           NetChangeNotify::ConnectState state) {
            std::lock_guard<std::mutex> hold(lock_);
            std::string text = tag + record->GetName() + "=" + std::to_string(state);
            // Only Internet adds gateways, so the text for any other state is just the name and
            // the number.
            if (state == NetChangeNotify::Internet) {
                for (const auto& gateway : record->GetGateways()) {
                    text += " via " + gateway;
                }
            }
            reports_.push_back(text);
        };
    }
    // Gives a copy made under the lock, so the caller can look through it while new reports
    // arrive.
    std::vector<std::string> Reports() const {
        std::lock_guard<std::mutex> hold(lock_);
        return reports_;
    }
    // Waits for the next report and gives it; empty when none came.
    std::string Next() {
        // seen_ counts the reports already given out and moves on only when one came. Reports that
        // arrive close together are therefore handed out one by one, in order.
        const bool came = Vorn::Testing::Eventually([this] { return Reports().size() > seen_; });
        return came ? Reports()[seen_++] : std::string();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> reports_;
    size_t seen_ = 0;
};

TEST(NetChangeNotifyTest, FollowsAnAdapterInAPrivateNetwork) {
    const auto run = Vorn::Testing::RunInPrivateNetwork([] {
        EXPECT_TRUE(RunIp("link add nv0 type veth peer name nv1"));
        // A veth end has a carrier only while both ends are up. With nv1 raised first, nv0 gets
        // its carrier as soon as it is raised.
        EXPECT_TRUE(RunIp("link set nv1 up"));
        // Both are declared before notify and so destroyed after it, which keeps the listeners'
        // pointers valid.
        Heard heard;
        Heard removed;
        NetChangeNotify notify;
        notify.AddCallback(heard.Listener());
        // This listener removes itself when it first hears something.
        std::atomic<uint64_t> removedId{0};
        std::atomic<bool> removedItself{false};
        // The id is stored before Start is called, so it is set by the time a report reaches the
        // listener.
        removedId = notify.AddCallback(
            [&, record = removed.Listener()](std::unique_ptr<Vorn::NetAdapterImpl>& adapter,
                                             NetChangeNotify::ConnectState state) {
                record(adapter, state);
                // Removal has to work from inside the callback, while the notifier is still
                // delivering the report.
                removedItself = notify.RemoveCallback(removedId);
            });
        EXPECT_TRUE(notify.Start());
        // Starting a running notifier succeeds and must not double the reports that follow.
        EXPECT_TRUE(notify.Start());

        EXPECT_TRUE(RunIp("link set nv0 up"));
        // States show as numbers: 2 is Internet, the one that brings a gateway, and 0 is also what
        // a vanished adapter reports.
        EXPECT_EQ(heard.Next(), "nv0=1");
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return removedItself.load(); }));
        EXPECT_FALSE(notify.RemoveCallback(removedId));
        EXPECT_TRUE(RunIp("addr add 10.20.0.2/24 dev nv0"));
        EXPECT_EQ(heard.Next(), "nv0=0");
        EXPECT_TRUE(RunIp("route add default via 10.20.0.1 dev nv0"));
        EXPECT_EQ(heard.Next(), "nv0=2 via 10.20.0.1");
        // A change that leaves every state as it was is not told: the next report is the next
        // real change.
        EXPECT_TRUE(RunIp("link set nv0 mtu 1400"));
        EXPECT_TRUE(RunIp("route del default"));
        EXPECT_EQ(heard.Next(), "nv0=0");
        EXPECT_TRUE(RunIp("route add default via 10.20.0.1 dev nv0"));
        EXPECT_EQ(heard.Next(), "nv0=2 via 10.20.0.1");
        EXPECT_TRUE(RunIp("link set nv0 down"));
        EXPECT_EQ(heard.Next(), "nv0=0");
        EXPECT_TRUE(RunIp("link set nv0 up"));
        EXPECT_EQ(heard.Next(), "nv0=0");  // the address stayed, the route went with the link
        EXPECT_TRUE(RunIp("route add default via 10.20.0.1 dev nv0"));
        EXPECT_EQ(heard.Next(), "nv0=2 via 10.20.0.1");

        notify.Stop();
        // This change falls between Stop and Start and is not reported later: the next report is
        // the removal of nv0.
        EXPECT_TRUE(RunIp("route del default"));
        EXPECT_EQ(removed.Reports(), std::vector<std::string>{"nv0=1"});
        EXPECT_TRUE(notify.Start());
        EXPECT_TRUE(RunIp("link del nv0"));
        EXPECT_EQ(heard.Next(), "nv0=0");  // gone with its peer: nv1 too
        EXPECT_EQ(heard.Next(), "nv1=0");
        // Failed expectations do not end the function, so its result sums them up for the check
        // outside.
        return !::testing::Test::HasFailure();
    });
    if (run == Vorn::Testing::PrivateNetworkRun::Unavailable) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    EXPECT_EQ(run, Vorn::Testing::PrivateNetworkRun::Passed);
}

}  // namespace
