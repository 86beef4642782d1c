// The server as a local user of another account meets it: that user's programs may neither pass
// as root nor keep root's programs out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer_client_process.h"
#include "server_fixture.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/system/desktop_session.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/testing/local_client.h"

namespace Vorn {
namespace Http {
namespace {

using Testing::HttpCall;
using Testing::PeerClientProcess;
using Testing::ThrowawayAccount;

const std::string kPath = "/VellixService";

// An account rule that, like a lookup on a slow system bus, keeps its answer until let go. It
// answers `first` the first time, `later` from then on.
class HeldRule {
public:
    explicit HeldRule(bool first, bool later) : first_(first), later_(later) {}

    bool operator()(std::uint32_t) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++asks_;
        letGo_.wait(lock, [this] { return released_; });
        return asks_ == 1 ? first_ : later_;
    }
    bool Asked() { return Asks() > 0; }
    int Asks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asks_;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        letGo_.notify_all();
    }

private:
    const bool first_;
    const bool later_;
    std::mutex mutex_;
    std::condition_variable letGo_;
    int asks_ = 0;
    bool released_ = false;
};

class OtherAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << "these tests need a second account, and none can be made: " << whyNot;
        }
    }
    void TearDown() override {
        if (held_) {
            held_->Release();
        }
        if (server_) {
            StopServer();
        }
        account_.reset();
    }

    // VORN_SESSION_UID names `uid` as the desktop's user until the server stops. It is set
    // before the server's threads, which read it, start.
    void NameTheDesktopsUser(uid_t uid) {
        namedUser_.emplace("VORN_SESSION_UID", std::to_string(uid));
    }
    void StopServer() {
        server_->Stop();
        server_.reset();
        namedUser_.reset();
    }

    // A server with the given limits (and the client time-outs of a real one, so that held
    // connections stay held) and the default account rule unless one is given.
    void StartServer(ServerSettings settings = ServerSettings(),
                     AccessPolicy::AccountRule rule = nullptr) {
        StartServerWith(settings, rule ? std::make_shared<AccessPolicy>(rule) : nullptr);
    }
    // As StartServer, with root and this process's account let in at once and every other
    // account answered by a HeldRule (held_) that answers `answer` (`first` the first time).
    void StartServerWithHeldRule(bool answer, ServerSettings settings = ServerSettings()) {
        StartServerWithHeldRule(answer, answer, settings);
    }
    void StartServerWithHeldRule(bool first, bool answer, ServerSettings settings) {
        held_ = std::make_shared<HeldRule>(first, answer);
        auto held = held_;
        StartServerWith(settings, std::make_shared<AccessPolicy>(
                                      AccessPolicy::TrustOwnAccounts{},
                                      [held](std::uint32_t uid) { return (*held)(uid); }));
    }
    void StartServerWith(const ServerSettings& settings, std::shared_ptr<AccessPolicy> policy) {
        server_ = std::make_unique<LocalServer>(settings, std::move(policy));
        server_->Start();
        server_->GetServer().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
        server_->GetServer().AddHttpHandler(
            "/version", [](const HttpRequest&, HttpResponse& response) { response.SetBody("1"); },
            HttpMethod::Get);
    }
    std::uint16_t Port() const { return server_->GetPort(); }

    // The first line the client, run as the other account (or as `uid`), prints.
    std::string RunAsOther(const std::vector<std::string>& arguments) {
        return RunAs(account_->Uid(), arguments);
    }
    std::string RunAs(uid_t uid, const std::vector<std::string>& arguments) {
        PeerClientProcess client(uid, account_->Gid(), arguments);
        EXPECT_TRUE(client.Started());
        return client.ReadLine().value_or("no answer from the client");
    }

    // The other account's (or `uid`'s) client that sends a GET of /version once connected.
    std::unique_ptr<PeerClientProcess> AwaitAsOther() { return AwaitAs(account_->Uid()); }
    std::unique_ptr<PeerClientProcess> AwaitAs(uid_t uid) {
        auto client = std::make_unique<PeerClientProcess>(
            uid, account_->Gid(),
            std::vector<std::string>{"await", std::to_string(Port()), "/version"});
        EXPECT_EQ(client->ReadLine(), "connected");
        return client;
    }

    std::unique_ptr<ThrowawayAccount> account_;
    std::shared_ptr<HeldRule> held_;
    std::unique_ptr<LocalServer> server_;
    std::optional<Testing::ScopedVariable> namedUser_;
};

// A connection of root's kept open from 127.0.0.1; its source port.
class RootConnection {
public:
    explicit RootConnection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
    }
    ~RootConnection() { close(fd_); }
    bool Connected() const { return connected_; }
    std::uint16_t SourcePort() const {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST_F(OtherAccountTest, ItsOwnConnectionIsRefusedAndLoggedWithItsAddress) {
    StartServer();
    LogCapture log;
    EXPECT_EQ(RunAsOther({"request", std::to_string(Port()), "127.0.0.2", "0", kPath}), "403");
    EXPECT_EQ(log.Count("uid " + std::to_string(account_->Uid()) +
                        ": peer account not allowed (127.0.0.2:"),
              1u);
}

TEST_F(OtherAccountTest, CannotPassAsRootThroughItsOwnPortLeftInTimeWait) {
    StartServer();
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(RunAsOther({"reuse-port", std::to_string(Port()), kPath}), "403");
    }
    EXPECT_TRUE(server_->GetServer().GetWebsocketConnections(kPath).empty());
}

TEST_F(OtherAccountTest, CannotPassAsRootThroughTheSourcePortOfALiveRootConnection) {
    StartServer();
    RootConnection root(Port());
    ASSERT_TRUE(root.Connected());
    EXPECT_EQ(RunAsOther({"request", std::to_string(Port()), "127.0.0.2",
                          std::to_string(root.SourcePort()), kPath}),
              "403");
    EXPECT_TRUE(server_->GetServer().GetWebsocketConnections(kPath).empty());
}

TEST_F(OtherAccountTest, RefusedConnectionsHoldNoPlaceOfAllowedOnes) {
    ServerSettings settings;
    settings.maxConnections = 16;
    settings.maxConnectionsPerPeer = 8;
    StartServer(settings);
    PeerClientProcess holder(account_->Uid(), account_->Gid(),
                             {"hold", std::to_string(Port()), "40"});
    ASSERT_EQ(holder.ReadLine(), "held 40");
    EXPECT_EQ(HttpCall(Port(), "GET", "/version").body, "1");
}

TEST_F(OtherAccountTest, AnAllowedAccountCannotTakeEveryPlace) {
    ServerSettings settings;
    settings.maxConnections = 16;
    settings.maxConnectionsPerPeer = 4;
    const uid_t other = account_->Uid();
    StartServer(settings, [other](std::uint32_t uid) { return uid == 0 || uid == other; });
    LogCapture log;
    PeerClientProcess holder(account_->Uid(), account_->Gid(),
                             {"hold", std::to_string(Port()), "20"});
    ASSERT_EQ(holder.ReadLine(), "held 20");
    EXPECT_EQ(HttpCall(Port(), "GET", "/version").body, "1");
    EXPECT_TRUE(Eventually(
        [&] { return log.Count("uid " + std::to_string(other) + ": too many connections") == 1; }));
}

// A handler learns the account that sent the request, the peer the server let in for it, so that
// it acts for that account and for no other.
TEST_F(OtherAccountTest, AHandlerLearnsTheAccountThatSentTheRequest) {
    StartServer(ServerSettings(), [](std::uint32_t) { return true; });
    std::mutex mutex;
    std::vector<std::optional<std::uint32_t>> senders;
    server_->GetServer().AddHttpHandler(
        "/sender",
        [&](const HttpRequest& request, HttpResponse&) {
            std::lock_guard<std::mutex> lock(mutex);
            senders.push_back(request.GetPeerUid());
        },
        HttpMethod::Get);
    const std::string port = std::to_string(Port());
    EXPECT_EQ(RunAsOther({"get", port, "/sender"}), "200");
    EXPECT_EQ(RunAs(0, {"get", port, "/sender"}), "200");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(senders, (std::vector<std::optional<std::uint32_t>>{account_->Uid(), 0u}));
}

// The desktop's user is let in over HTTP and WebSocket by the default rule, and only that user:
// the user of seat0's graphical session, whatever remote login of another account is listed
// first, or, where logind reports no such session (the run script's setting), the account
// VORN_SESSION_UID names.
TEST_F(OtherAccountTest, TheDesktopsUserIsAdmittedAndAnotherAccountRefused) {
    const uid_t desktop = account_->Uid();
    const uid_t stranger = desktop + 1;
    using Session = Testing::LogindMockRig::Session;
    struct Case {
        const char* label;
        std::vector<Session> sessions;  // in the order logind lists them
        bool named;                     // VORN_SESSION_UID names the desktop's user
    } const cases[] = {
        {"the run script's setting", {{"c1", "", stranger, "tty"}}, true},
        {"seat0's graphical session",
         {{"c1", "", stranger, "tty"}, {"2", "seat0", desktop, "x11"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The environment is set before the server's threads, which read it, start.
        Testing::LogindMockRig logind;
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        for (const Session& session : c.sessions) {
            ASSERT_TRUE(logind.AddSession(session)) << logind.Problem();
        }
        if (c.named) {
            NameTheDesktopsUser(desktop);
        }
        StartServer();
        const std::string port = std::to_string(Port());
        EXPECT_EQ(RunAs(desktop, {"get", port, "/version"}), "200");
        EXPECT_EQ(RunAs(desktop, {"request", port, "127.0.0.1", "0", kPath}), "101");
        EXPECT_EQ(RunAs(stranger, {"get", port, "/version"}), "403");
        EXPECT_EQ(RunAs(stranger, {"request", port, "127.0.0.1", "0", kPath}), "403");
        StopServer();
    }
}

// While the account rule looks up another account's peer, the server serves root's (and its own
// account's) connections, and the waiting peer then gets the rule's answer.
TEST_F(OtherAccountTest, APeerWaitingForTheAccountRuleHoldsUpNoOther) {
    const struct Case {
        bool admits;
        const char* answer;
    } cases[] = {{true, "200"}, {false, "403"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        StartServerWithHeldRule(c.admits);
        auto waiting = AwaitAsOther();
        ASSERT_TRUE(Eventually([&] { return held_->Asked(); }));
        EXPECT_EQ(HttpCall(Port(), "GET", "/version").body, "1");
        held_->Release();
        EXPECT_EQ(waiting->ReadLine(), c.answer);
        server_->Stop();
    }
}

// Only so many connections wait for the account rule; one more is closed at once and logged.
TEST_F(OtherAccountTest, TooManyPeersWaitingForTheAccountRuleAreClosed) {
    ServerSettings settings;
    settings.maxConnectionsAwaitingAdmission = 1;
    StartServerWithHeldRule(true, settings);
    LogCapture log;
    auto asked = AwaitAsOther();
    ASSERT_TRUE(Eventually([&] { return held_->Asked(); }));
    auto waiting = AwaitAsOther();
    auto crowded = AwaitAsOther();
    EXPECT_EQ(crowded->ReadLine(), "closed");
    EXPECT_EQ(log.Count("uid " + std::to_string(account_->Uid()) + ": too many connections"), 1u);
    held_->Release();
    EXPECT_EQ(asked->ReadLine(), "200");
    EXPECT_EQ(waiting->ReadLine(), "200");
}

// The connections of one account that wait together are settled with one answer of the account
// rule: a refusal, which the rule would not give again, refuses all of them (the requests of
// connections let in would be asked about once more).
TEST_F(OtherAccountTest, WaitingConnectionsOfOneAccountShareOneAnswer) {
    ServerSettings settings;
    settings.maxConnectionsAwaitingAdmission = 4;
    StartServerWithHeldRule(false, true, settings);
    std::vector<std::unique_ptr<PeerClientProcess>> waiting;
    waiting.push_back(AwaitAsOther());
    ASSERT_TRUE(Eventually([&] { return held_->Asked(); }));
    for (int more = 0; more < 4; ++more) {
        waiting.push_back(AwaitAsOther());
    }
    // One more finds the line full (the one being asked for has left it): the server has taken in
    // every one before it.
    EXPECT_EQ(AwaitAsOther()->ReadLine(), "closed");
    held_->Release();
    for (auto& client : waiting) {
        EXPECT_EQ(client->ReadLine(), "403");
    }
    EXPECT_EQ(held_->Asks(), 1);
}

// However many connections one account keeps waiting for the account rule, it takes only its part
// of the line: another account's connection still finds a place, and is answered.
TEST_F(OtherAccountTest, OneAccountCannotFillTheAdmissionLine) {
    StartServerWithHeldRule(true);
    LogCapture log;
    PeerClientProcess crowd(account_->Uid(), account_->Gid(),
                            {"hold", std::to_string(Port()), "80"});
    ASSERT_EQ(crowd.ReadLine(), "held 80");
    ASSERT_TRUE(Eventually([&] { return held_->Asked(); }));
    auto another = AwaitAs(account_->Uid() + 1);
    held_->Release();
    EXPECT_EQ(another->ReadLine(), "200");
    EXPECT_EQ(log.Count("uid " + std::to_string(account_->Uid()) + ": too many connections"), 1u);
}

// Connections of another account, one after another, are refused on one answer of logind's.
TEST_F(OtherAccountTest, AnotherAccountsConnectionsAskLogindOnce) {
    const uid_t desktop = account_->Uid();
    Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    ASSERT_TRUE(logind.AddSession({"2", "seat0", desktop, "x11"})) << logind.Problem();
    StartServer();
    for (int connection = 0; connection < 20; ++connection) {
        EXPECT_EQ(RunAs(desktop + 1, {"get", std::to_string(Port()), "/version"}), "403");
    }
    EXPECT_EQ(logind.ActiveSessionReads(), 1u);
}

// Another account's connections, coming and going as fast as eight threads make them, keep the
// desktop's user out of nothing: each of the user's requests is answered, whether logind answers
// or, in the run script's setting, has stopped answering.
TEST_F(OtherAccountTest, TheDesktopsUserIsServedWhileAnotherAccountChurns) {
    const uid_t desktop = account_->Uid();
    for (const bool logindStopped : {false, true}) {
        SCOPED_TRACE(logindStopped ? "logind stopped" : "logind answers");
        Testing::LogindMockRig logind;
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        ASSERT_TRUE(logind.AddSession({"2", "seat0", desktop, logindStopped ? "tty" : "x11"}))
            << logind.Problem();
        if (logindStopped) {
            logind.Freeze();
            NameTheDesktopsUser(desktop);
        }
        StartServer();
        {
            PeerClientProcess churn(desktop + 1, account_->Gid(),
                                    {"churn", std::to_string(Port()), "8"});
            ASSERT_EQ(churn.ReadLine(), "churning");
            for (int request = 0; request < 8; ++request) {
                EXPECT_EQ(RunAs(desktop, {"get", std::to_string(Port()), "/version"}), "200");
            }
        }
        StopServer();
    }
}

// Where no user is named (an installed service), the desktop's user is refused only while logind
// is silent: the first request after logind's late answer is served, and the silence is asked about
// once, not on each connection.
TEST_F(OtherAccountTest, TheDesktopsUserIsServedAsSoonAsLogindAnswersLate) {
    const uid_t desktop = account_->Uid();
    Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    ASSERT_TRUE(logind.AddSession({"2", "seat0", desktop, "x11"})) << logind.Problem();
    StartServer();
    const std::string port = std::to_string(Port());
    EXPECT_EQ(RunAs(desktop, {"get", port, "/version"}), "200");

    // The user's new session becomes seat0's active one, and logind falls silent right after.
    ASSERT_TRUE(logind.AddSession({"3", "seat0", desktop, "x11"})) << logind.Problem();
    logind.Freeze();
    for (int request = 0; request < 3; ++request) {
        EXPECT_EQ(RunAs(desktop, {"get", port, "/version"}), "403");
    }
    ASSERT_TRUE(logind.Thaw());
    EXPECT_EQ(RunAs(desktop, {"get", port, "/version"}), "200");
    EXPECT_EQ(logind.ActiveSessionReads(), 2u);
}

// In the run script's setting, where logind does not answer within its bound (stopped, or behind a
// bus that never speaks), the named user's requests are answered without logind being asked again
// for each one (each would wait the bound).
TEST_F(OtherAccountTest, TheNamedUserIsServedWithoutAskingASilentLogindEachTime) {
    const uid_t desktop = account_->Uid();
    for (const bool wedgedBus : {false, true}) {
        SCOPED_TRACE(wedgedBus ? "a bus that never speaks" : "logind stopped");
        std::optional<Testing::LogindMockRig> logind;
        std::optional<Testing::SilentSocket> bus;
        std::optional<Testing::ScopedVariable> busAddress;
        if (wedgedBus) {
            bus.emplace();
            ASSERT_FALSE(bus->Path().empty());
            busAddress.emplace("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus->Path());
        } else {
            // A text console on seat0: logind reports no graphical session.
            logind.emplace();
            ASSERT_TRUE(logind->Running()) << logind->Problem();
            ASSERT_TRUE(logind->AddSession({"4", "seat0", desktop, "tty"})) << logind->Problem();
            logind->Freeze();
        }
        NameTheDesktopsUser(desktop);
        StartServer();
        for (int request = 0; request < 5; ++request) {
            EXPECT_EQ(RunAs(desktop, {"get", std::to_string(Port()), "/version"}), "200");
        }
        StopServer();
        if (wedgedBus) {
            EXPECT_EQ(bus->Connections(), 1u);
        } else {
            ASSERT_TRUE(logind->Thaw());
            EXPECT_EQ(logind->ActiveSessionReads(), 1u);
        }
    }
}

// Once seat0's active session has passed from one user to another, nothing of the server's serves
// the last user's connections that were opened before: its next request on a kept-alive
// connection is refused, a text it sends on a WebSocket is handed to nobody, and a push made
// after the change reaches none of its WebSockets, each of which is closed. The next user is
// served.
TEST_F(OtherAccountTest, AChangeOfTheDesktopsUserEndsTheLastUsersOpenConnections) {
    const uid_t last = account_->Uid();
    const uid_t next = last + 1;
    Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    ASSERT_TRUE(logind.AddSession({"2", "seat0", last, "x11"})) << logind.Problem();
    StartServer();
    std::mutex receivedMutex;
    std::vector<std::string> received;
    server_->GetServer().AddWebsocketHandler(
        kPath, nullptr,
        [&](std::shared_ptr<WebsocketConnection>, const std::string& text) {
            std::lock_guard<std::mutex> lock(receivedMutex);
            received.push_back(text);
        },
        nullptr, nullptr, nullptr);
    const auto receivedTexts = [&] {
        std::lock_guard<std::mutex> lock(receivedMutex);
        return received;
    };
    const auto push = [this](const std::string& text) {
        for (const auto& connection : server_->GetServer().GetWebsocketConnections(kPath)) {
            connection->SendText(text);
        }
    };
    const std::string port = std::to_string(Port());
    PeerClientProcess kept(last, account_->Gid(), {"keep", port, "/version"});
    PeerClientProcess listening(last, account_->Gid(), {"listen", port, kPath});
    PeerClientProcess talking(last, account_->Gid(), {"listen", port, kPath});
    ASSERT_EQ(kept.ReadLine(), "connected");
    ASSERT_EQ(listening.ReadLine(), "101");
    ASSERT_EQ(talking.ReadLine(), "101");
    ASSERT_TRUE(kept.WriteLine("get"));
    EXPECT_EQ(kept.ReadLine(), "200");
    ASSERT_TRUE(talking.WriteLine("send before"));
    ASSERT_TRUE(Eventually([&] { return receivedTexts().size() == 1; }));
    ASSERT_TRUE(Eventually(
        [&] { return server_->GetServer().GetWebsocketConnections(kPath).size() == 2; }));
    push("before");
    EXPECT_EQ(listening.ReadLine(), "text before");
    EXPECT_EQ(talking.ReadLine(), "text before");

    ASSERT_TRUE(logind.AddSession({"3", "seat0", next, "x11"})) << logind.Problem();
    ASSERT_TRUE(Eventually([&] {
        const auto desktop = FindDesktopSession();
        return desktop && desktop->userId == next;
    }));
    // Well within the server's time-outs, which would close the connections too.
    const std::chrono::seconds soon(10);
    ASSERT_TRUE(talking.WriteLine("send after"));
    EXPECT_EQ(talking.ReadLine(soon), "closed");
    ASSERT_TRUE(kept.WriteLine("get"));
    EXPECT_EQ(kept.ReadLine(soon), "403");
    push("after");
    EXPECT_EQ(listening.ReadLine(soon), "closed");
    EXPECT_EQ(receivedTexts(), std::vector<std::string>{"before"});
    EXPECT_EQ(RunAs(next, {"get", port, "/version"}), "200");
}

// A stop closes the connections waiting for the account rule at once, and the one whose answer
// comes after the stop is closed unserved.
TEST_F(OtherAccountTest, StopEndsThePeersWaitingForTheAccountRule) {
    StartServerWithHeldRule(true);
    auto asked = AwaitAsOther();
    ASSERT_TRUE(Eventually([&] { return held_->Asked(); }));
    auto waiting = AwaitAsOther();
    std::thread stopper([this] { server_->Stop(); });
    EXPECT_EQ(waiting->ReadLine(), "closed");
    held_->Release();
    stopper.join();
    EXPECT_EQ(asked->ReadLine(), "closed");
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
