/*
 * Exercises the rules that decide who may talk to the server. The header check, the account rule
 * and the refusal log are called directly with made-up values, while the peer lookup runs against
 * a real loopback connection. The log test depends on one policy object receiving all the reports,
 * because repeats are recognised by what it was told before.
 */
#include "access_policy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "peer_uid.h"
#include "server_fixture.h"

namespace Vorn {
namespace Http {
namespace {

struct HeaderCase {
    const char* host;  // null: no Host header
    const char* origin;
    Refusal expected;
};

TEST(AccessPolicy, HeadersMustNameTheServerAndComeFromNoWebPage) {
    // Each row is checked against port 8080. The address without its port is refused, and so is a
    // name that merely begins with the right text, so a prefix comparison would fail here. An
    // Origin header that is present but empty is refused as well.
    const HeaderCase cases[] = {
        {"127.0.0.1:8080", nullptr, Refusal::None},
        {"localhost:8080", nullptr, Refusal::None},
        {"LOCALHOST:8080", nullptr, Refusal::None},
        {nullptr, nullptr, Refusal::Host},
        {"127.0.0.1", nullptr, Refusal::Host},
        {"127.0.0.1:8081", nullptr, Refusal::Host},
        {"evil.example:8080", nullptr, Refusal::Host},
        {"127.0.0.1:8080.evil.example", nullptr, Refusal::Host},
        {"127.0.0.1:8080", "http://evil.example", Refusal::Origin},
        {"127.0.0.1:8080", "null", Refusal::Origin},
        {"127.0.0.1:8080", "", Refusal::Origin},
    };
    for (const auto& test : cases) {
        // A std::string cannot be built from null, so absence is carried by the pointers passed
        // below instead.
        const std::string host = test.host ? test.host : "";
        const std::string origin = test.origin ? test.origin : "";
        EXPECT_EQ(AccessPolicy::CheckHeaders(test.host ? &host : nullptr,
                                             test.origin ? &origin : nullptr, 8080),
                  test.expected)
            << (test.host ? test.host : "(no host)") << " / "
            << (test.origin ? test.origin : "(no origin)");
    }
}

TEST(AccessPolicy, PeerAccountFollowsTheRule) {
    AccessPolicy onlyRoot([](std::uint32_t uid) { return uid == 0; });
    EXPECT_EQ(onlyRoot.CheckPeer(0u), Refusal::None);
    EXPECT_EQ(onlyRoot.CheckPeer(1000u), Refusal::PeerAccount);
    // A peer whose account could not be found has its own reason, distinct from an account the
    // rule turned down.
    EXPECT_EQ(onlyRoot.CheckPeer(std::nullopt), Refusal::UnknownPeer);
    EXPECT_TRUE(AccessPolicy::DefaultAccountRule(0));
    EXPECT_TRUE(AccessPolicy::DefaultAccountRule(geteuid()));
}

TEST(AccessPolicy, RefusalIsLoggedOncePerPeerAndReason) {
    LogCapture log;
    AccessPolicy policy;
    policy.Report(Refusal::Origin, 1000u, "");
    policy.Report(Refusal::Origin, 1000u, "");
    policy.Report(Refusal::Host, 1000u, "");
    policy.Report(Refusal::Origin, 1001u, "");
    // Four reports make three lines: the repeated one is dropped, while a new reason or a new uid
    // each adds a line.
    EXPECT_EQ(log.Count("uid 1000: request from a web page"), 1u);
    EXPECT_EQ(log.Count("uid 1000: Host header"), 1u);
    EXPECT_EQ(log.Count("uid 1001"), 1u);
}

TEST(PeerUid, NamesTheAccountOfALoopbackClient) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname must fill it in before the
    // address is used for connecting.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t serverPort = ntohs(address.sin_port);

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // The listener's queue completes the connection, so this returns although accept is not
    // called.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    sockaddr_in clientAddress{};
    length = sizeof(clientAddress);
    getsockname(client, reinterpret_cast<sockaddr*>(&clientAddress), &length);

    // The ends are seen from the server's side. Addresses are copied in network byte order, ports
    // are converted to host order.
    ConnectionEnds ends;
    ends.family = AF_INET;
    std::memcpy(ends.localAddress.data(), &address.sin_addr, 4);
    ends.localPort = serverPort;
    std::memcpy(ends.peerAddress.data(), &clientAddress.sin_addr, 4);
    ends.peerPort = ntohs(clientAddress.sin_port);
    EXPECT_EQ(LoopbackPeerUid(ends), geteuid());
    // No connection to the listener has this peer port, so the lookup must find nobody.
    ++ends.peerPort;
    EXPECT_EQ(LoopbackPeerUid(ends), std::nullopt);
    close(client);
    close(listener);
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
