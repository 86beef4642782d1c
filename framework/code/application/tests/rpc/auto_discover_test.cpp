/*
 * Checks how serving processes are found through records in registry hives. A record holds a
 * node's pid, port, protocol and exe name, and watchers are called when a valid record appears or
 * changes. The tests write records into a temporary registry, with real child processes behind the
 * pids, and then either watch through AutoDiscover or read once through AutoDiscoverImpl. Calls
 * come from the watching thread as well as from the poller, so the recorder collects them under a
 * lock. The order of writes matters, because a poll may run between two of them.
 */
#include "vorn/rpc/auto_discover.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "rpc/auto_discover_impl.h"
#include "temp_registry.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/registry/hive.h"
#include "vorn/subsystem/rpc_discover_system.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/system/process.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the servers
// inherit the test's environment.
extern char** environ;

namespace Vorn {
namespace Rpc {
namespace {

using namespace std::chrono_literals;

// Reached only when an expected call fails to arrive; a passing wait ends as soon as the call is
// there.
constexpr auto kSafetyNet = 30s;
// Serves both as the file name of the copied program and as the exe entry of a record. The two
// have to agree, because a record with another exe name is skipped.
const std::string kServerName = "vorn-node-server";

// The thread is kept because some tests must tell a call made inside Watch from one made by the
// poller.
struct Call {
    std::string node;
    unsigned short port;
    Protocol protocol;
    std::thread::id thread;
};

// Collects callback calls and lets the test wait for the next ones.
class Recorder {
public:
    WatchCallback Callback() {
        return [this](const std::string& node, unsigned short port, Protocol protocol) {
            std::lock_guard<std::mutex> hold(lock_);
            calls_.push_back({node, port, protocol, std::this_thread::get_id()});
            arrived_.notify_all();
        };
    }
    // Waits until at least `count` calls arrived (a safety net, not a timing assertion).
    std::vector<Call> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        // The predicate is checked before waiting, so calls that arrived earlier count. On a
        // timeout the calls so far are returned, so callers have to check the size before they
        // index.
        arrived_.wait_for(hold, kSafetyNet, [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Call> calls_;
};

// The two machine places share one hive file and differ in the key path; the user's place is a
// file of its own.
enum class Place { Machine32, Machine64, User };

// A temporary registry, and serving processes: copies of sleep under the server's name.
class AutoDiscoverTest : public Registry::TempRegistryTest {
protected:
    // The base class is set up first, because the program is copied into its folder.
    void SetUp() override {
        TempRegistryTest::SetUp();
        program_ = Folder() + "/" + kServerName;
        std::filesystem::copy_file("/bin/sleep", program_);
        ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    }
    // Servers are killed and reaped before the base class cleans up, since their program lies in
    // its folder.
    void TearDown() override {
        for (pid_t server : servers_) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        TempRegistryTest::TearDown();
    }
    std::int32_t StartServer() {
        std::string arg0 = program_;
        // The sleep ends by itself after five minutes, so a server left behind by a crashed test
        // does not stay for good.
        std::string seconds = "300";
        // posix_spawn wants pointers to writable characters, so the arguments point into local
        // strings; the null pointer ends the list.
        char* argv[] = {arg0.data(), seconds.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv, environ), 0);
        servers_.push_back(pid);
        return pid;
    }
    void StopServer(std::int32_t pid) {
        kill(pid, SIGKILL);
        // Until it is waited for, a killed child remains as a zombie and its pid still exists.
        // Reaping it makes the pid really dead, which several tests rely on.
        waitpid(pid, nullptr, 0);
        // Taken off the list so that TearDown does not signal a pid the system may have given to
        // another process. The pid must be one that StartServer returned and that has not been
        // stopped yet.
        servers_.erase(std::find(servers_.begin(), servers_.end(), pid));
    }
    static std::unique_ptr<Registry::Hive> OpenHive(Place place) {
        return Registry::Hive::Open(
            place == Place::User ? Registry::UserHiveFile(geteuid()) : Registry::MachineHiveFile(),
            Registry::Access::ReadWrite);
    }
    static Registry::KeyPath NodeKey(Place place, const std::string& node) {
        Registry::KeyPath key = {"Software", "Vorn", "Rpc", node};
        // The 32-bit place uses the same path, passed through the redirection; the other two use
        // it unchanged.
        return place == Place::Machine32 ? Registry::RedirectTo32BitView(key) : key;
    }
    // Opens the hive anew and writes one value. Publishing a record is therefore several separate
    // writes, and a poll may see the state between them.
    static void Put(Place place, const std::string& node, const std::string& name,
                    const Registry::Value& value) {
        auto hive = OpenHive(place);
        hive->CreateKey(NodeKey(place, node), true);
        hive->SetValue(NodeKey(place, node), name, value);
    }
    static void Publish(Place place, const std::string& node, std::int32_t pid, std::uint32_t port,
                        const std::string& protocol, const std::string& exe = kServerName) {
        // In the publisher's order: a watcher woken by the pid or port takes the record as new
        // and never reports a later change of the protocol alone.
        Put(place, node, "protocol", Registry::MakeStringValue(Registry::kTypeSz, protocol));
        // With an empty name the value is not written, so an exe entry from an earlier record
        // would stay.
        if (!exe.empty()) {
            Put(place, node, "exe", Registry::MakeStringValue(Registry::kTypeSz, exe));
        }
        Put(place, node, "port", Registry::MakeDwordValue(port));
        Put(place, node, "pid", Registry::MakeDwordValue(static_cast<std::uint32_t>(pid)));
    }
    static void Withdraw(Place place, const std::string& node) {
        OpenHive(place)->DeleteKey(NodeKey(place, node));
    }
    // One read of the node from all places, as a one-shot lookup.
    static std::shared_ptr<AutoDiscoverImpl::DiscoverContext> ReadOnce(const std::string& node) {
        // A fresh object and context are used each time, so nothing remembered from an earlier
        // read can influence the answer. The result is null when no place has a valid record.
        AutoDiscoverImpl impl;
        auto context = AutoDiscoverImpl::MakeContext(node);
        return impl.ReadRegistration(context).found ? context : nullptr;
    }

private:
    std::string program_;
    std::vector<pid_t> servers_;
};

TEST(ProtocolFromName, MatchesWholeNamesWithoutCase) {
    // A trailing space or an added digit gives None, as does the empty text: the whole name has to
    // match, and only its case is ignored.
    const std::vector<std::pair<std::string, Protocol>> cases = {
        {"HTTP", Http},     {"http", Http},   {"hTtPs", Https}, {"VORN_RPC", VornRpc},
        {"custom", Custom}, {"HTTPS ", None}, {"", None},       {"https2", None}};
    for (const auto& [text, protocol] : cases) {
        EXPECT_EQ(AutoDiscoverImpl::ProtocolFromName(text), protocol) << text;
    }
}

TEST_F(AutoDiscoverTest, FindsFollowsPidAndPortAndIgnoresProtocolOnlyChanges) {
    const std::int32_t first = StartServer();
    Publish(Place::Machine64, "VellixService", first, 8443, "HTTPS");
    AutoDiscover discover;
    discover.SetPollInterval(20ms);
    Recorder watcher;
    ASSERT_GT(discover.Watch("VellixService", watcher.Callback()), 0);
    auto calls = watcher.Calls();  // delivered before Watch returned, on this thread
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].node, "VellixService");
    EXPECT_EQ(calls[0].port, 8443);
    EXPECT_EQ(calls[0].protocol, Https);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

    Publish(Place::Machine64, "VellixService", first, 9443, "HTTPS");
    // The pid stayed the same, so the new port alone has to cause this second call.
    calls = watcher.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].port, 9443);
    EXPECT_NE(calls[1].thread, std::this_thread::get_id());  // from the poll timer

    // Here the port stays and the pid changes, which counts as a change too. The old server is
    // stopped after the new record is written, so the record does not point at a dead process in
    // between.
    const std::int32_t second = StartServer();  // the server restarted with a new pid
    Publish(Place::Machine64, "VellixService", second, 9443, "HTTPS");
    StopServer(first);
    calls = watcher.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].port, 9443);

    // A protocol-only change calls nobody and is not even stored: a late watcher still gets the
    // stored transport, and the first watcher hears nothing.
    Publish(Place::Machine64, "VellixService", second, 9443, "HTTP");
    Recorder late;
    discover.Watch("VellixService", late.Callback());
    ASSERT_EQ(late.Calls().size(), 1u);
    EXPECT_EQ(late.Calls()[0].protocol, Https);
    EXPECT_EQ(watcher.Calls().size(), 3u);

    // The next real change brings the new transport to everyone.
    Publish(Place::Machine64, "VellixService", second, 7000, "HTTP");
    // The protocol was written before the port, so the poll that notices port 7000 already reads
    // HTTP.
    calls = watcher.WaitFor(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].port, 7000);
    EXPECT_EQ(calls[3].protocol, Http);
    // This watcher joined later, so for it the change is the second call and not the fourth.
    EXPECT_EQ(late.WaitFor(2).back().protocol, Http);
}

// A poll of the poller may run while a watcher is added; the first call still comes from Watch.
// A record whose server ended keeps the poller polling as often as the interval allows, so that
// a poll falls between a watcher's insertion and its first read within some thousands of rounds.
TEST_F(AutoDiscoverTest, FirstCallOfEachWatcherComesFromWatchWhilePollsRun) {
    const std::int32_t gone = StartServer();
    StopServer(gone);
    // This place is tried first. Its dead pid makes every read skip it and go on to the valid
    // record in the 64-bit place.
    Publish(Place::Machine32, "VellixService", gone, 8000, "HTTPS");
    Publish(Place::Machine64, "VellixService", StartServer(), 8443, "HTTPS");
    AutoDiscover discover;
    discover.SetPollInterval(std::chrono::microseconds(1));
    for (int round = 0; round < 20000; ++round) {
        Recorder watcher;
        const int id = discover.Watch("VellixService", watcher.Callback());
        ASSERT_GT(id, 0);
        const auto calls = watcher.Calls();
        // A poll that slipped in ahead of the first read would show as a second call or as a call
        // from another thread.
        ASSERT_EQ(calls.size(), 1u) << "round " << round;
        ASSERT_EQ(calls[0].thread, std::this_thread::get_id()) << "round " << round;
        // The recorder ends with the round, so its watch has to be removed while it still exists.
        discover.Unwatch(id);
    }
}

// With a poll interval that never runs out, only the writes of the records wake the poller.
TEST_F(AutoDiscoverTest, WrittenRecordsAreSeenWithoutWaitingForTheInterval) {
    const std::int32_t first = StartServer();
    Publish(Place::Machine64, "VellixService", first, 8443, "HTTPS");
    AutoDiscover discover;
    discover.SetPollInterval(std::chrono::hours(24));
    Recorder watcher;
    discover.Watch("VellixService", watcher.Callback());

    Publish(Place::Machine64, "VellixService", first, 9443, "HTTPS");
    // The wait gives up after 30 seconds, far below the 24 hours of the interval, so an arriving
    // call can only have been caused by the write.
    auto calls = watcher.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].port, 9443);

    // The server ends; its successor writes the user's hive, which did not exist yet.
    const std::int32_t second = StartServer();
    StopServer(first);
    Publish(Place::User, "VellixService", second, 7000, "HTTP");
    // The machine record still names the stopped server and is skipped, which lets the user's
    // record answer.
    calls = watcher.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].port, 7000);
    EXPECT_EQ(calls[2].protocol, Http);
}

// The places are tried as 32-bit machine, 64-bit machine, user. The records are written in the
// opposite order, so each new one takes over from the one before: 3000, then 2000, then 1000.
TEST_F(AutoDiscoverTest, PlacesAreTriedInOrderAndInvalidRecordsSkipped) {
    const std::int32_t server = StartServer();
    Publish(Place::User, "Node", server, 3000, "http");
    // Asserted because the next line dereferences the result, which is null when nothing is found.
    ASSERT_TRUE(ReadOnce("Node"));
    EXPECT_EQ(ReadOnce("Node")->port, 3000u);

    Publish(Place::Machine64, "Node", server, 2000, "http");
    EXPECT_EQ(ReadOnce("Node")->port, 2000u);
    Publish(Place::Machine32, "Node", server, 1000, "http");
    EXPECT_EQ(ReadOnce("Node")->port, 1000u);

    // Each kind of bad record in the machine hive lets the next place answer.
    struct Bad {
        const char* what;
        std::function<void()> spoil;
    };
    const std::int32_t gone = StartServer();
    StopServer(gone);
    // Each entry damages the 32-bit record in one way, and the 64-bit record with port 2000 has to
    // answer instead. The exe name is compared with its case, unlike protocol names, and numbers
    // must have the exact DWORD type: neither the text "1000" nor a QWORD pid is accepted.
    const std::vector<Bad> spoiled = {
        {"dead pid", [&] { Publish(Place::Machine32, "Node", gone, 1000, "http"); }},
        {"other exe", [&] { Publish(Place::Machine32, "Node", server, 1000, "http", "other"); }},
        {"exe in other case",
         [&] { Publish(Place::Machine32, "Node", server, 1000, "http", "VORN-NODE-SERVER"); }},
        {"missing port",
         [&] {
             OpenHive(Place::Machine32)->DeleteValue(NodeKey(Place::Machine32, "Node"), "port");
         }},
        {"port of wrong type",
         [&] {
             Put(Place::Machine32, "Node", "port",
                 Registry::MakeStringValue(Registry::kTypeSz, "1000"));
         }},
        {"pid as qword",
         [&] { Put(Place::Machine32, "Node", "pid", Registry::MakeQwordValue(server)); }},
    };
    for (const auto& bad : spoiled) {
        // Writes all four values again, which repairs the damage of the round before, so each case
        // is tested alone.
        Publish(Place::Machine32, "Node", server, 1000, "http");
        bad.spoil();
        const auto found = ReadOnce("Node");
        ASSERT_TRUE(found) << bad.what;
        EXPECT_EQ(found->port, 2000u) << bad.what;
    }
    Withdraw(Place::Machine32, "Node");
    Withdraw(Place::Machine64, "Node");
    // Both machine places are empty now, so the user's record answers, with its pid replaced by a
    // big-endian one.
    Put(Place::User, "Node", "pid",
        Registry::MakeDwordBigEndianValue(static_cast<std::uint32_t>(server)));
    EXPECT_EQ(ReadOnce("Node")->pid, server);  // a big-endian pid is read in host order
    Withdraw(Place::User, "Node");
    EXPECT_FALSE(ReadOnce("Node"));
}

// One context read again and again, as the poll does: a store nobody wrote is not read again,
// but the process of its record is checked at every read.
TEST_F(AutoDiscoverTest, RepeatedReadsFollowTheStoresAndTheServingProcess) {
    const std::int32_t first = StartServer();
    Publish(Place::Machine64, "Node", first, 1000, "http");
    // The context carries the last stored record from step to step, so the steps depend on their
    // order.
    const auto context = AutoDiscoverImpl::MakeContext("Node");
    struct Step {
        const char* what;
        std::function<void()> action;
        bool found;
        bool changed;
        std::uint32_t port;
    };
    std::int32_t second = 0;
    // A read that finds nothing does not clear the context: after the server ended, the port is
    // still 2000, and after the withdrawal it is still 3000. The last step finds nothing because
    // the machine record, which is next in line, names the server stopped two steps earlier.
    const std::vector<Step> steps = {
        {"first read", [] {}, true, true, 1000},
        {"nothing written", [] {}, true, false, 1000},
        {"the same record written again",
         [&] { Publish(Place::Machine64, "Node", first, 1000, "http"); }, true, false, 1000},
        {"a new port",
         [&] { Put(Place::Machine64, "Node", "port", Registry::MakeDwordValue(2000)); }, true, true,
         2000},
        {"the server ended, its record stays", [&] { StopServer(first); }, false, false, 2000},
        {"a new server in the user's hive",
         [&] {
             // Assigned when the step runs, not when the table is built; the captures by reference
             // make that work.
             second = StartServer();
             Publish(Place::User, "Node", second, 3000, "http");
         },
         true, true, 3000},
        {"the user's record withdrawn", [&] { Withdraw(Place::User, "Node"); }, false, false, 3000},
    };
    for (const Step& step : steps) {
        step.action();
        const auto result = AutoDiscoverImpl::ReadRegistration(context);
        EXPECT_EQ(result.found, step.found) << step.what;
        // The change flag is compared only for a found record; when nothing is found, its value is
        // left open.
        EXPECT_EQ(result.found && result.changed, step.changed) << step.what;
        EXPECT_EQ(context->port, step.port) << step.what;
    }
}

TEST_F(AutoDiscoverTest, PortIsCutToSixteenBitsButEveryBitCountsAsChange) {
    const std::int32_t server = StartServer();
    // 0x10050 does not fit into 16 bits. The callback gets the low half, 0x50, which is port 80.
    Publish(Place::Machine64, "Node", server, 0x10050, "http");
    AutoDiscover discover;
    Recorder watcher;
    discover.Watch("Node", watcher.Callback());
    ASSERT_EQ(watcher.Calls().size(), 1u);
    EXPECT_EQ(watcher.Calls()[0].port, 0x50);

    // The low half is 0x50 again, but the full value went from 0x10050 to 0x20050. The watcher is
    // therefore called a second time with the same port.
    Publish(Place::Machine64, "Node", server, 0x20050, "http");
    // Adding a watcher for another node makes the earlier nodes be read at once, so the result can
    // be checked without waiting for the poller.
    Recorder trigger;
    discover.Watch("Other", trigger.Callback());  // polls now, on this thread
    ASSERT_EQ(watcher.Calls().size(), 2u);
    EXPECT_EQ(watcher.Calls()[1].port, 0x50);
}

TEST_F(AutoDiscoverTest, WatchIdsEmptyCallbacksAndNamesThatDifferInCase) {
    const std::int32_t server = StartServer();
    Publish(Place::Machine64, "Node", server, 1234, "custom");
    AutoDiscover discover;
    // An empty callback is turned down with 0, which is not a valid id. Discover, in the next
    // line, gives an id even for an empty one.
    EXPECT_EQ(discover.Watch("Node", WatchCallback()), 0);
    const int first = discover.Discover("Node", DiscoverCallback());
    EXPECT_GT(first, 1);
    std::vector<std::pair<std::string, unsigned short>> found;
    const int second = discover.Discover("NODE", [&](const std::string& node, unsigned short port) {
        found.emplace_back(node, port);
    });
    EXPECT_EQ(second, first + 1);
    AutoDiscover other;
    EXPECT_EQ(other.Watch("x", Recorder().Callback()), first + 2);  // one counter per process
    ASSERT_EQ(found.size(), 1u);
    // The record is published as "Node" and found as "NODE", so node names ignore case. The
    // callback gets the spelling that was asked for, not the stored one.
    EXPECT_EQ(found[0], std::make_pair(std::string("NODE"), static_cast<unsigned short>(1234)));
}

TEST_F(AutoDiscoverTest, UnwatchAndStopEndTheCalls) {
    const std::int32_t server = StartServer();
    Publish(Place::Machine64, "Node", server, 1, "http");
    AutoDiscover discover;
    Recorder removed;
    Recorder kept;
    const int id = discover.Watch("Node", removed.Callback());
    discover.Watch("Node", kept.Callback());
    discover.Unwatch(id);
    // Removing a watch twice, or one that was never given out, must have no effect on the others.
    discover.Unwatch(id);
    discover.Unwatch(999999);
    Publish(Place::Machine64, "Node", server, 2, "http");
    Recorder trigger;
    discover.Watch("Other", trigger.Callback());
    // Only the call from its own Watch remains; the change to port 2 reached the kept watcher
    // alone.
    EXPECT_EQ(removed.Calls().size(), 1u);
    EXPECT_EQ(kept.Calls().size(), 2u);

    discover.Stop();
    Publish(Place::Machine64, "Node", server, 3, "http");
    Recorder fresh;
    discover.Watch("Node", fresh.Callback());  // registers afresh: a new context, notified once
    ASSERT_EQ(fresh.Calls().size(), 1u);
    EXPECT_EQ(fresh.Calls()[0].port, 3);
    // The change to port 3 came after Stop, so the old watcher stays at two calls although the
    // node is watched again.
    EXPECT_EQ(kept.Calls().size(), 2u);
}

TEST_F(AutoDiscoverTest, SubsystemServesOnlyWhileActive) {
    const std::int32_t server = StartServer();
    Publish(Place::Machine64, "Node", server, 80, "http");
    auto system = std::make_shared<RpcDiscoverSystem>();
    SubsystemManager manager;
    manager.Add(system);
    Recorder watcher;
    // Before Initialize the subsystem answers 0 and does not call back, even though a valid record
    // exists.
    EXPECT_EQ(system->Watch("Node", watcher.Callback()), 0);
    EXPECT_EQ(system->Discover("Node", [](const std::string&, unsigned short) {}), 0);

    MemoryConfiguration configuration;
    manager.Initialize(configuration);
    EXPECT_STREQ(system->Name(), "RpcDiscoverSystem");
    EXPECT_EQ(manager.FindSubsystem("RpcDiscoverSystem"), system);
    // From here on the calls go through the component interface, as a user of the subsystem would
    // make them.
    Component::RpcDiscover& component = *system;
    EXPECT_GT(component.Watch("Node", watcher.Callback()), 0);
    EXPECT_EQ(watcher.Calls().size(), 1u);

    manager.Stop();
    // After Stop a watch is turned down as before the start. Unwatch must still be harmless in
    // this state.
    EXPECT_EQ(component.Watch("Node", watcher.Callback()), 0);
    component.Unwatch(2);
    manager.Uninitialize();
    // One call in total: the two watches that were turned down added none.
    EXPECT_EQ(watcher.Calls().size(), 1u);
}

TEST_F(AutoDiscoverTest, TheProgramsPathIsRegisteredByStopAtTheLatest) {
    const Process self = Process::GetCurrent();
    const Registry::KeyPath rpc = {"Software", "Vorn", "Rpc"};
    // One round without a watcher and one with it, since the path has to be registered in both
    // cases once Stop has returned.
    for (const bool watched : {false, true}) {
        // Removes the whole branch, so the value found at the end of a round was written in that
        // round.
        OpenHive(Place::Machine64)->DeleteKey(rpc);  // what the round before registered
        AutoDiscover discover;
        if (watched) {
            Recorder watcher;
            discover.Watch("Node", watcher.Callback());
        }
        discover.Stop();
        // The value lies directly under the Rpc key, beside the node keys, and is named after the
        // running program.
        const auto value = Registry::Hive::Open(Registry::MachineHiveFile(), Registry::Access::Read)
                               ->GetValue(rpc, self.GetName());
        ASSERT_TRUE(value.has_value()) << (watched ? "watched" : "never watched");
        // A list of strings with exactly one entry, the program's full path.
        EXPECT_EQ(Registry::ReadMultiString(*value), std::vector<std::string>{self.GetPath()});
    }
}

}  // namespace
}  // namespace Rpc
}  // namespace Vorn
