/*
 * Tests how the account behind the other end of a loopback TCP connection is found. The first
 * group opens real connections within this process and asks the running kernel; the second builds
 * socket diagnosis answers in memory and passes them straight to the parser. Both start from a
 * ConnectionEnds, which holds the addresses and ports of the two ends as the accepted side sees
 * them. The rule throughout is that a uid comes back only for an established socket that matches
 * those ends exactly, and nothing comes back otherwise.
 */
#include "peer_uid.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace Vorn {
namespace Http {
namespace {

// A listener, a client connected to it and the accepted end, all on one loopback address.
class LoopbackConnection {
public:
    // Binds to port 0, so the kernel picks a free port, and getsockname writes that port back into
    // address for the connect. One thread is enough: the backlog lets connect finish before accept
    // is called. When a step fails accepted_ stays -1, which Made reports.
    explicit LoopbackConnection(int family) {
        sockaddr_storage address{};
        socklen_t size = 0;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            size = sizeof(v6);
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(v4);
        }
        listener_ = socket(family, SOCK_STREAM, 0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        client_ = socket(family, SOCK_STREAM, 0);
        if (connect(client_, reinterpret_cast<sockaddr*>(&address), size) == 0) {
            accepted_ = accept(listener_, nullptr, nullptr);
        }
    }
    ~LoopbackConnection() {
        for (int fd : {listener_, client_, accepted_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool Made() const { return accepted_ >= 0; }
    int Accepted() const { return accepted_; }
    // Closes the client's end first and waits until the accepted end has seen it.
    void CloseClient() {
        close(client_);
        // Marks the descriptor as gone, so that the destructor does not close the same number a
        // second time.
        client_ = -1;
        pollfd wait{accepted_, POLLIN, 0};
        char byte;
        // Readable followed by a recv of 0 bytes means that the client's FIN has arrived. Without
        // this wait the next query could still find the client's socket in an earlier state.
        ASSERT_EQ(poll(&wait, 1, 10000), 1);
        ASSERT_EQ(recv(accepted_, &byte, 1, 0), 0);
    }
    void CloseAccepted() {
        close(accepted_);
        accepted_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    int accepted_ = -1;
};

// The parameter is the address family, so each test body runs once for IPv4 and once for IPv6.
class PeerUidOfLiveConnection : public ::testing::TestWithParam<int> {};

TEST_P(PeerUidOfLiveConnection, NamesTheAccountOfThePeer) {
    LoopbackConnection connection(GetParam());
    // Only IPv6 may be missing on a machine; a failed IPv4 connection falls through to the
    // assertion and fails the test.
    if (!connection.Made() && GetParam() == AF_INET6) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_TRUE(connection.Made());
    const auto ends = ConnectionEnds::Of(connection.Accepted());
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->family, GetParam());
    // Both ends were opened by this process, so the peer's account is its own effective uid.
    EXPECT_EQ(LoopbackPeerUid(*ends), geteuid());
    const std::string address = GetParam() == AF_INET6 ? "[::1]:" : "127.0.0.1:";
    EXPECT_EQ(ends->PeerText(), address + std::to_string(ends->peerPort));
}

INSTANTIATE_TEST_SUITE_P(Loopback, PeerUidOfLiveConnection, ::testing::Values(AF_INET, AF_INET6));

TEST(PeerUid, PeerThatClosedItsEndIsNotBelieved) {
    LoopbackConnection connection(AF_INET);
    ASSERT_TRUE(connection.Made());
    // The ends are taken while the connection is whole, so both queries below ask about the same
    // addresses and ports and only the socket's state differs.
    const auto ends = ConnectionEnds::Of(connection.Accepted());
    ASSERT_TRUE(ends);
    connection.CloseClient();  // the client's socket waits in FIN_WAIT2
    EXPECT_EQ(LoopbackPeerUid(*ends), std::nullopt);
    connection.CloseAccepted();  // and now in TIME_WAIT, which the kernel reports as root's
    EXPECT_EQ(LoopbackPeerUid(*ends), std::nullopt);
}

TEST(PeerUid, SamePortOnAnotherAddressNamesNoOne) {
    LoopbackConnection connection(AF_INET);
    ASSERT_TRUE(connection.Made());
    auto ends = ConnectionEnds::Of(connection.Accepted());
    ASSERT_TRUE(ends);
    // Shows that the unchanged ends do find an account, so the empty result below can only come
    // from the changed address.
    ASSERT_TRUE(LoopbackPeerUid(*ends));
    inet_pton(AF_INET, "127.0.0.2", ends->peerAddress.data());
    EXPECT_EQ(LoopbackPeerUid(*ends), std::nullopt);
}

// Kernel answers made by hand, for what a real kernel seldom says.
struct DiagMessage {
    // Header and payload follow each other without padding, as in a netlink message, so an array
    // of these can be copied out as one run of answer bytes.
    nlmsghdr header;
    inet_diag_msg socket;
};

ConnectionEnds SampleEnds() {
    ConnectionEnds ends;
    ends.family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", ends.localAddress.data());
    // Ports are kept in host byte order here, while AnswerFor converts them for the message;
    // addresses are in network order in both.
    ends.localPort = 8080;
    inet_pton(AF_INET, "127.0.0.2", ends.peerAddress.data());
    ends.peerPort = 40000;
    return ends;
}

DiagMessage AnswerFor(const ConnectionEnds& ends, std::uint32_t uid) {
    DiagMessage message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Has to equal the sequence number that the test hands to PeerUidFromAnswer; the case with 8
    // relies on the mismatch.
    message.header.nlmsg_seq = 7;
    message.socket.idiag_family = AF_INET;
    message.socket.idiag_state = TCP_ESTABLISHED;
    message.socket.idiag_uid = uid;
    message.socket.id.idiag_sport = htons(ends.peerPort);
    message.socket.id.idiag_dport = htons(ends.localPort);
    std::memcpy(message.socket.id.idiag_src, ends.peerAddress.data(), 4);
    std::memcpy(message.socket.id.idiag_dst, ends.localAddress.data(), 4);
    return message;
}

TEST(PeerUid, AnswerThatIsNotCertainNamesNoOne) {
    const ConnectionEnds ends = SampleEnds();
    const DiagMessage good = AnswerFor(ends, 1000);
    struct Case {
        const char* what;
        std::vector<DiagMessage> messages;
        // Bytes taken off the end of the joined messages, while the length in each header stays as
        // it was.
        std::size_t cutOff;
        std::optional<std::uint32_t> uid;
    };
    // Each altered case starts from a fresh copy of the good message and changes one field, so a
    // wrong result points at the check for that field.
    auto changed = [&](auto change) {
        DiagMessage message = good;
        change(message);
        return message;
    };
    const std::vector<Case> cases = {
        {"the peer's socket", {good}, 0, 1000u},
        {"the same twice", {good, good}, 0, 1000u},
        {"two accounts", {good, AnswerFor(ends, 0)}, 0, std::nullopt},
        {"nothing", {}, 0, std::nullopt},
        {"TIME_WAIT",
         {changed([](DiagMessage& m) { m.socket.idiag_state = TCP_TIME_WAIT; })},
         0,
         std::nullopt},
        {"a listener",
         {changed([](DiagMessage& m) { m.socket.idiag_state = TCP_LISTEN; })},
         0,
         std::nullopt},
        {"another peer address",
         {changed([](DiagMessage& m) { m.socket.id.idiag_src[0] = htonl(INADDR_LOOPBACK); })},
         0,
         std::nullopt},
        {"another local address",
         {changed([](DiagMessage& m) { m.socket.id.idiag_dst[0] = 0; })},
         0,
         std::nullopt},
        {"another peer port",
         {changed([](DiagMessage& m) { m.socket.id.idiag_sport = htons(40001); })},
         0,
         std::nullopt},
        {"another local port",
         {changed([](DiagMessage& m) { m.socket.id.idiag_dport = htons(8081); })},
         0,
         std::nullopt},
        {"IPv6",
         {changed([](DiagMessage& m) { m.socket.idiag_family = AF_INET6; })},
         0,
         std::nullopt},
        {"an error",
         {changed([](DiagMessage& m) { m.header.nlmsg_type = NLMSG_ERROR; })},
         0,
         std::nullopt},
        {"another question's answer",
         {changed([](DiagMessage& m) { m.header.nlmsg_seq = 8; })},
         0,
         std::nullopt},
        {"cut off", {good}, 8, std::nullopt},
        {"a good one cut off after an agreeing one", {good, good}, 8, std::nullopt},
    };
    for (const auto& sample : cases) {
        std::vector<char> bytes(sample.messages.size() * sizeof(DiagMessage));
        // With no messages the vectors may hold null pointers, which memcpy must not be given even
        // for a size of 0.
        if (!sample.messages.empty()) {
            std::memcpy(bytes.data(), sample.messages.data(), bytes.size());
        }
        // A message is 88 bytes long. One message cut by 8 leaves 80 bytes under a header that
        // claims 88; two leave 168, a whole first message and a short second one, and the short
        // one must spoil the agreeing first.
        bytes.resize(bytes.size() - sample.cutOff);
        EXPECT_EQ(PeerUidFromAnswer(bytes.data(), bytes.size(), ends, 7), sample.uid)
            << sample.what;
    }
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
