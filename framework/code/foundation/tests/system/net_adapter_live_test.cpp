#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vorn/system/net_adapter.h"

namespace {

TEST(NetAdapterLive, ListsTheLoopbackAsLoopback) {
    bool sawLoopback = false;
    for (const auto& adapter : Vorn::NetAdapter::GetAll()) {
        EXPECT_EQ(adapter.GetMacString(":").size(), 17u);
        if (adapter.IsLoopback()) {
            sawLoopback = true;
            EXPECT_TRUE(adapter.IsVirtual());
            EXPECT_FALSE(adapter.IsEthernet());
        }
    }
    EXPECT_TRUE(sawLoopback);
}

bool WriteFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Enters new network and mount namespaces (through a user namespace when not root) with a fresh
// sysfs, so that the test owns every interface it sees.
bool EnterPrivateNetwork() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER) != 0 || !WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return ::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0;
}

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
    if (!EnterPrivateNetwork()) {
        return 77;
    }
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
    if (std::system("command -v ip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the ip command is not installed";
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::_exit(RunInPrivateNetwork(pipeEnds[1]));
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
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

}  // namespace
