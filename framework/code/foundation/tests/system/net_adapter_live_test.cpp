/*
 * Checks the adapter listing and the up and down switching against real kernel interfaces. One
 * test looks for the loopback of the host; the other two enter a private network, so that the
 * links and routes they create stay out of the host's setup, and they skip when no such network
 * can be had. The veth listing test forks by hand and gets its report through a pipe, while the
 * last one uses the shared test helper and gets back only a verdict.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/system/net_adapter.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/private_network.h"

namespace {

TEST(NetAdapterLive, ListsTheLoopbackAsLoopback) {
    bool sawLoopback = false;
    for (const auto& adapter : Vorn::NetAdapter::GetAll()) {
        // Six bytes of two digits and five separators make 17, so each listed adapter must have a
        // six-byte address.
        EXPECT_EQ(adapter.GetMacString(":").size(), 17u);
        if (adapter.IsLoopback()) {
            sawLoopback = true;
            EXPECT_TRUE(adapter.IsVirtual());
            EXPECT_FALSE(adapter.IsEthernet());
        }
    }
    EXPECT_TRUE(sawLoopback);
}

// Gives the fields in a fixed order, with flags as 0 or 1, because the parent searches the report
// for whole lines. The handle must hold a record, as it is dereferenced here.
std::string Describe(const Vorn::NetAdapter& adapter) {
    std::ostringstream line;
    const Vorn::NetAdapterImpl& record = *adapter.Get();
    line << record.GetName() << " virtual=" << adapter.IsVirtual()
         << " loopback=" << adapter.IsLoopback() << " enabled=" << adapter.IsEnabled()
         << " connected=" << adapter.IsConnected() << " ethernet=" << adapter.IsEthernet();
    for (const auto& address : adapter.GetIpAddresses()) {
        line << " ip=" << address.first << "/" << address.second;
    }
    for (const auto& gateway : adapter.GetGateways()) {
        line << " gw=" << gateway;
    }
    return line.str();
}

// In the child: builds a veth pair, lists the adapters and writes one line each to the pipe.
int RunInPrivateNetwork(int out) {
    // The exit codes are a contract with the parent: 77 means no private network and leads to a
    // skip, 78 a failed setup, 1 an incomplete write.
    if (!Vorn::Testing::EnterPrivateNetwork()) {
        return 77;
    }
    // The shell inherits the namespace of this process, so this must follow EnterPrivateNetwork.
    // Both ends are brought up because a veth end has a carrier only while its peer is up too.
    if (std::system("ip link add vtest0 type veth peer name vtest1 && "
                    "ip addr add 10.9.8.7/24 dev vtest0 && ip addr add 10.9.8.8/32 dev vtest0 && "
                    "ip link set vtest0 up && ip link set vtest1 up && "
                    "ip route add default via 10.9.8.1 dev vtest0") != 0) {
        return 78;
    }
    std::string report;
    for (const auto& adapter : Vorn::NetAdapter::GetAll()) {
        report += Describe(adapter) + "\n";
    }
    return ::write(out, report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0
                                                                                             : 1;
}

TEST(NetAdapterLive, SeesAVethPairInAPrivateNetwork) {
    // Tested before the fork, so that a missing tool skips the test instead of failing it with
    // code 78.
    if (std::system("command -v ip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the ip command is not installed";
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither returns into the test runner nor flushes
    // output buffers copied from the parent.
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::_exit(RunInPrivateNetwork(pipeEnds[1]));
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    // The read ends only when no write end is open, which is why the parent closed its own first.
    // Draining the pipe before waitpid keeps a child with a long report from blocking forever.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << report;
    // A new namespace starts with its loopback down. The newline in the pattern also proves that
    // no address or gateway follows.
    EXPECT_NE(report.find("lo virtual=1 loopback=1 enabled=0 connected=0 ethernet=0\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("vtest0 virtual=1 loopback=0 enabled=1 connected=1 ethernet=1"
                          " ip=10.9.8.7/255.255.255.0 ip=10.9.8.8/255.255.255.255 gw=10.9.8.1\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("vtest1 virtual=1 loopback=0 enabled=1 connected=1 ethernet=1\n"),
              std::string::npos)
        << report;
}

TEST(NetAdapterLive, BringsAnInterfaceUpAndDownInAPrivateNetwork) {
    using Vorn::Testing::RunIp;
    const auto run = Vorn::Testing::RunInPrivateNetwork([] {
        EXPECT_TRUE(RunIp("link add vc0 type veth peer name vc1"));
        // The peer goes up first, so that vc0 has a carrier as soon as Connect raises it.
        EXPECT_TRUE(RunIp("link set vc1 up"));
        Vorn::NetAdapter adapter(std::make_unique<Vorn::NetAdapterImpl>("vc0", "Cable"));
        EXPECT_EQ(adapter.GetFriendlyName(), "Cable");
        EXPECT_TRUE(adapter.Connect());
        // IsEnabled and GetGateways answer from the stored record, so a Refresh must come between
        // a change and its check.
        EXPECT_TRUE(adapter.Refresh());
        EXPECT_TRUE(adapter.IsEnabled());
        EXPECT_TRUE(RunIp("addr add 10.30.0.2/24 dev vc0"));
        // An address alone is not enough; the answer changes once a default route exists.
        EXPECT_FALSE(adapter.IsConnectedToInternet());
        EXPECT_TRUE(RunIp("route add default via 10.30.0.1 dev vc0"));
        // Polled without a Refresh, since this query looks at the current state and the change may
        // take a moment to show.
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return adapter.IsConnectedToInternet(); }));
        EXPECT_TRUE(adapter.Refresh());
        EXPECT_EQ(adapter.GetGateways(), std::vector<std::string>{"10.30.0.1"});

        EXPECT_TRUE(adapter.Disconnect());
        EXPECT_TRUE(adapter.Refresh());
        EXPECT_FALSE(adapter.IsEnabled());
        EXPECT_FALSE(adapter.IsConnectedToInternet());

        // Nothing matches a name that no interface has.
        Vorn::NetAdapter missing(std::make_unique<Vorn::NetAdapterImpl>("nosuch0"));
        Vorn::NetAdapter empty;
        // A name without an interface and a handle without a record must both be refused, and
        // neither may crash.
        for (Vorn::NetAdapter* handle : {&missing, &empty}) {
            EXPECT_FALSE(handle->Connect());
            EXPECT_FALSE(handle->Disconnect());
            EXPECT_FALSE(handle->Refresh());
            EXPECT_FALSE(handle->IsConnectedToInternet());
        }
        // The expectations above run inside the helper's callback, so their outcome is passed on
        // as this one value.
        return !::testing::Test::HasFailure();
    });
    if (run == Vorn::Testing::PrivateNetworkRun::Unavailable) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    EXPECT_EQ(run, Vorn::Testing::PrivateNetworkRun::Passed);
}

}  // namespace
