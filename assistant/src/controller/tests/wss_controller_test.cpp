/*
 * Runs a WSSController against fake services that it finds through a discovery record in a
 * temporary registry folder. Pushes go from the service over the WebSocket link into the
 * controller, which keeps them until PrepareDispatch and then emits signals; SignalRecorder turns
 * those into text for comparison. Requests go the other way over HTTP or HTTPS and are checked
 * both at the service and in the log. A test publishes a record, starts the controller and waits
 * for the link; signals show up only after PrepareDispatch.
 */
#include "controller/wss_controller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controller_rig.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/fake_service/fake_service.h"
#include "vorn/fake_service/test_certificates.h"
#include "vorn/rpc/node_publication.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

namespace vellix::testing {
namespace {

using Vorn::Testing::Eventually;
using Vorn::Testing::FakeService;
using Vorn::Testing::FakeServiceTls;

// Pushed after the pushes of a case; once its signal arrives, so have theirs.
constexpr const char* kSentinelTopic = "/upgradeState";
// No case sends this state, so its signal can be told apart from the others, those of
// /upgradeState included.
constexpr const char* kSentinelData = R"({"state":-77})";
constexpr const char* kSentinelSignal = "sigUpgradeStatus(-77)";

// Holds the controller, its recorder and a registry folder for one test; the certificates are
// shared by the suite.
class WSSControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before any controller exists, so that discovery looks every 100 ms and the tests
        // need not wait long for a record.
        setenv("VORN_DISCOVERY_INTERVAL_MS", "100", 1);
        EnsureQtApplication();
        certificatesFolder_ = std::make_unique<Vorn::Testing::TempFolder>("wss-controller");
        certificates_ = Vorn::Testing::MakeTestCertificates(certificatesFolder_->Root());
    }
    static void TearDownTestSuite() { certificatesFolder_.reset(); }

    void SetUp() override {
        // A new folder for each test keeps a record published by an earlier test from being found.
        registry_ = std::make_unique<Vorn::Testing::TempFolder>("wss-registry");
        setenv("VORN_REGISTRY_DIR", registry_->Root().c_str(), 1);
    }
    void TearDown() override {
        // Taken down in the reverse order of StartController. The controller goes while the
        // registry variable is still set, so it does not look elsewhere for records during its
        // last moments.
        recorder_.reset();
        controller_.reset();
        unsetenv("VORN_REGISTRY_DIR");
    }

    // FakeService takes the TLS settings by pointer, so a test keeps the returned value in a
    // variable beside the service.
    static FakeServiceTls ServerTls() {
        return {certificates_.serverCertificate, certificates_.serverKey};
    }

    // Leaves out PrepareDispatch on purpose: each test decides when the screens count as ready,
    // and some first look at what is kept until then.
    void StartController() {
        controller_ = std::make_unique<WSSController>();
        // Connected before Initialize starts the discovery, so that no early signal is missed.
        recorder_ = std::make_unique<SignalRecorder>(*controller_);
        Vorn::MemoryConfiguration configuration;
        configuration.SetString("wsscontroller.cafile", certificates_.caFile);
        // Short waits between connection attempts and before linking again keep the tests quick.
        configuration.SetInt("wsscontroller.retrypause", 20);
        configuration.SetInt("wsscontroller.relinkwait", 100);
        ASSERT_TRUE(controller_->Initialize(configuration));
    }
    // Publishes the service's record and starts a controller that links to it.
    void LinkTo(FakeService& service, Vorn::Rpc::Protocol protocol) {
        // The record is published first, so the controller can find it in its first look at the
        // registry.
        ASSERT_TRUE(service.Publish(protocol));
        StartController();
        ASSERT_TRUE(Eventually([&] { return service.OpenConnections() == 1; }));
    }
    // The signals of the pushes, once they have all arrived.
    std::vector<std::string> SignalsOf(
        FakeService& service, const std::vector<std::pair<std::string, std::string>>& pushes) {
        for (const auto& [topic, data] : pushes) {
            service.Push(topic, data);
        }
        // Pushes of one connection are handled in order, so when the sentinel's signal arrives,
        // the signals of everything pushed before it have been emitted. This also makes it
        // possible to prove that a push emits nothing. It needs PrepareDispatch to have been
        // called; otherwise the sentinel is kept back and the wait runs to its limit.
        service.Push(kSentinelTopic, kSentinelData);
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(recorder_->WaitFor(kSentinelSignal));
        std::vector<std::string> emitted = recorder_->Take();
        // Removes just the sentinel: for a push of state 3, "sigUpgradeStatus(3)" stays and
        // "sigUpgradeStatus(-77)" goes.
        emitted.erase(std::remove(emitted.begin(), emitted.end(), kSentinelSignal), emitted.end());
        return emitted;
    }
    int RecordCount(const std::string& text) const { return CountRecords(logs_, text); }

    static std::unique_ptr<Vorn::Testing::TempFolder> certificatesFolder_;
    static Vorn::Testing::TestCertificates certificates_;
    Vorn::Testing::LogCapture logs_;
    std::unique_ptr<Vorn::Testing::TempFolder> registry_;
    std::unique_ptr<WSSController> controller_;
    std::unique_ptr<SignalRecorder> recorder_;
};

std::unique_ptr<Vorn::Testing::TempFolder> WSSControllerTest::certificatesFolder_;
Vorn::Testing::TestCertificates WSSControllerTest::certificates_;

// Each case is one push and the full list of signals it may cause, so a signal too many fails as
// well as a missing one. The lists follow the order of declaration in which Take groups the
// signals, not the order of emission.
TEST_F(WSSControllerTest, TurnsEveryTopicIntoItsSignals) {
    FakeService service;
    LinkTo(service, Vorn::Rpc::Http);
    controller_->PrepareDispatch();
    struct Case {
        const char* topic;
        const char* data;
        std::vector<std::string> emitted;
    };
    // The button lists become ten texts, placed by index 0 to 9. In the case below, "a" at 0 and
    // "b" at 2 give "[a||b|||||||]", index 12 and index -1 are dropped, and of the two entries for
    // index 9 the later one, "y", wins. For the connection state, "disconnect" emits no
    // sigConnectFrom, while "pairing" emits nothing else. A missing checkFailed counts as false
    // and is still emitted.
    const Case cases[] = {
        {"/battery", R"({"percentage":50})", {"sigBatteryChange(50)"}},
        {"/connectState", R"({"from":1,"state":"disconnect"})", {"sigConnecStatus(false)"}},
        {"/connectState",
         R"({"from":2,"state":"pairTimeout"})",
         {"sigConnectFrom(2)", "sigPairTimeout()"}},
        {"/connectState",
         R"({"from":1,"state":"connect"})",
         {"sigConnecStatus(true)", "sigConnectFrom(1)"}},
        {"/connectState", R"({"from":3,"state":"pairing"})", {"sigConnectFrom(3)"}},
        {"/functionKey/entry", R"({"enable":true})", {"sigFunctionKeyEnable(true)"}},
        {"/functionKey/state", R"({"state":1})", {}},
        {"/cursor", R"({"show":true})", {"sigAirMouseState(true)"}},
        {"/functionKey/switch", R"({"index":4})", {"sigFunctionkeySwitch(4)"}},
        {"/brush", R"({"color":3,"thickness":2})", {"sigNoteconfig(3,2)"}},
        {"/qx1/buttonFunction/list",
         R"({"pressLong":[{"function":{"index":9,"name":"z"}},{"function":{"index":9,"name":"y"}},)"
         R"({"function":{"index":-1,"name":"n"}}],"pressLongSelectedIndex":1,)"
         R"("pressShort":[{"function":{"index":0,"name":"a"}},{"function":{"index":2,"name":"b"}},)"
         R"({"function":{"index":12,"name":"x"}}],"pressShortSelectedIndex":2})",
         {"sigShortPressIndex(2)", "sigLongPressIndex(1)", "sigShortPressOptions([a||b|||||||])",
          "sigLongPressOptions([|||||||||y])"}},
        {"/upgradeVersion",
         R"({"latestVersion":"1.2","localVersion":"1.1","upgradeable":true})",
         {"sigUpgradeCheckFailed(false)", "sigVersionInfo(1.1,1.2,true)"}},
        {"/upgradeVersion",
         R"({"checkFailed":true,"latestVersion":"","localVersion":"1.1","upgradeable":false})",
         {"sigUpgradeCheckFailed(true)", "sigVersionInfo(1.1,,false)"}},
        {"/upgradeState", R"({"state":3})", {"sigUpgradeStatus(3)"}},
        {"/connectConfirm",
         R"({"address":"AA:BB","name":"Pen"})",
         {"sigConnectConfirm(Pen,AA:BB)"}},
        {"/toastMessage", R"({"message":"已连接","type":1})", {"sigToastMessage(已连接,1)"}},
        {"/voice/message", R"({"message":"hi","status":2})", {"sigVoiceMessage(2,hi)"}},
        {"/voice/quit", "{}", {"sigVoiceQuit()"}},
        {"/firmwareVersion",
         R"({"latestVersion":"3","localVersion":"2","upgradeable":false})",
         {"sigFirmwareCheckFailed(false)", "sigFirmwareVersionInfo(2,3,false)"}},
        {"/firmwareVersion",
         R"({"checkFailed":true,"latestVersion":"","localVersion":"2","upgradeable":false})",
         {"sigFirmwareCheckFailed(true)", "sigFirmwareVersionInfo(2,,false)"}},
        {"/firmwareUpgradeState", R"({"state":5})", {"sigFirmwareUpgradeState(5)"}},
        {"/functionKey/openNotice", "{}", {"sigShowOpenFunctionKeyNotice()"}},
        // Missing members and members of other types read as 0, false or empty text.
        {"/battery", R"({"percentage":"50"})", {"sigBatteryChange(0)"}},
        {"/brush", R"("text")", {"sigNoteconfig(0,0)"}},
        {"/connectState", "{}", {"sigConnectFrom(0)"}},
        {"/qx1/buttonFunction/list",
         R"({"pressShort":5,"pressLong":[7,{"function":"x"}]})",
         {"sigShortPressIndex(0)", "sigLongPressIndex(0)", "sigShortPressOptions([|||||||||])",
          "sigLongPressOptions([|||||||||])"}},
        {"/nobody", "{}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " " + c.data);
        // An empty list means that only the sentinel may arrive, as for /functionKey/state and for
        // the unknown topic.
        EXPECT_EQ(SignalsOf(service, {{c.topic, c.data}}), c.emitted);
    }
    EXPECT_EQ(RecordCount("handler [/nobody] not find"), 1);
}

// Before PrepareDispatch a newer push replaces the kept one of the same topic, so the screens
// start from the latest state instead of going through outdated ones.
TEST_F(WSSControllerTest, KeepsTheLastPushOfEachTopicUntilTheScreensAreReady) {
    FakeService service;
    LinkTo(service, Vorn::Rpc::Http);
    for (const char* percentage : {"50", "40", "30"}) {
        service.Push("/battery", std::string(R"({"percentage":)") + percentage + "}");
    }
    service.Push("/brush", R"({"color":1,"thickness":2})");
    service.Push("/nobody", "{}");
    // Three battery pushes, one brush push and one unknown topic make five. The unknown one is
    // last, so by the time it is logged the others have been handed on.
    ASSERT_TRUE(Eventually([&] { return RecordCount("websocket recv: ") == 5; }));
    // Take processes events first, so an empty result means that nothing was emitted, not merely
    // that nothing was delivered yet.
    EXPECT_EQ(recorder_->Take(), std::vector<std::string>{});

    controller_->PrepareDispatch();
    // 50 and 40 were replaced by 30, which is replayed before the new 20. The brush signal comes
    // last only because Take groups by signal.
    EXPECT_EQ(SignalsOf(service, {{"/battery", R"({"percentage":20})"}}),
              (std::vector<std::string>{"sigBatteryChange(30)", "sigBatteryChange(20)",
                                        "sigNoteconfig(1,2)"}));
    // The unknown topic is kept like the others and is reported once, when it is dispatched.
    EXPECT_EQ(RecordCount("handler [/nobody] not find"), 1);
}

TEST_F(WSSControllerTest, PushesDuringTheReplayFollowItInOrderWithoutHoldingTheReceiver) {
    FakeService service;
    LinkTo(service, Vorn::Rpc::Http);
    // A push is logged as received before it is handed on, and one connection's pushes are handed
    // on one after another: once the second push is logged, the first one is in the cache. (Were
    // the screens made ready before it is cached, it would reach the slot below on the receiving
    // thread, which would then wait there for its own next push.)
    service.Push("/battery", R"({"percentage":30})");
    service.Push("/nobody", "{}");
    ASSERT_TRUE(Eventually([&] { return RecordCount("websocket recv: ") == 2; }));

    // Connected before the screens' queued receiver, so called while the replay emits the cached
    // value: two newer pushes arrive then. The receiving thread logs the second one only once the
    // controller has taken the first, so the replay must not keep it waiting.
    std::atomic<bool> first{true};
    // Without a context object the slot is called directly on the emitting thread, in the middle
    // of the replay.
    QObject::connect(controller_.get(), &WSSController::sigBatteryChange, [&](int) {
        // The two pushes below bring this slot two more calls, possibly on another thread; the
        // atomic exchange lets only the first call push.
        if (first.exchange(false)) {
            service.Push("/battery", R"({"percentage":20})");
            service.Push("/battery", R"({"percentage":10})");
            // Two records from before the replay and two for the new pushes make four.
            EXPECT_TRUE(Eventually([&] { return RecordCount("websocket recv: ") == 4; }))
                << "the receiving thread waits for the replay";
        }
    });
    // Stands for the screens: it belongs to the test's thread, so its queued slot runs there
    // during processEvents and needs no lock for shown.
    QObject screens;
    std::vector<int> shown;
    QObject::connect(
        controller_.get(), &WSSController::sigBatteryChange, &screens,
        [&](int percentage) { shown.push_back(percentage); }, Qt::QueuedConnection);

    controller_->PrepareDispatch();
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return shown.size() == 3;
    }));
    // When 20 and 10 arrive, 30 has not yet been queued for the screens, since the direct slot
    // runs first. Were the receiving thread to emit them at once, the screens would see 20 and 10
    // before 30 and end on the outdated value.
    EXPECT_EQ(shown, (std::vector<int>{30, 20, 10}));
}

// Calls each request method once per scheme and compares what the service received, in the order
// of the calls, with the table. The scheme and port must come from the published record.
TEST_F(WSSControllerTest, SendsTheNineRequestsWithTheDiscoveredScheme) {
    struct Request {
        const char* method;
        const char* route;
        const char* body;
    };
    // The bodies are compared as exact text: keys in alphabetical order, no spaces and a newline
    // at the end. The order of the arguments differs from it: FuncSwitch("laser", 2) sends the
    // index first. Requests without data have an empty body.
    const Request expected[] = {
        {"POST", "/api/v1/setBrush", "{\"color\":3,\"thickness\":1}\n"},
        {"POST", "/api/v1/setFunctionKey", "{\"enable\":true}\n"},
        {"POST", "/api/v1/connectConfirm", "{\"address\":\"AA:BB\",\"name\":\"笔\"}\n"},
        {"GET", "/api/v1/upgradeVersion", ""},
        {"POST", "/api/v1/upgrade", ""},
        {"POST", "/api/v1/firmwareUpgrade", ""},
        {"POST", "/api/v1/buttonFunction/switch", "{\"index\":2,\"name\":\"laser\"}\n"},
        {"POST", "/api/v1/buttonFunction/path",
         "{\"index\":5,\"name\":\"app\",\"path\":\"/usr/bin/x\"}\n"},
        {"POST", "/api/v1/buttonFunction/update", ""},
    };
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        const FakeServiceTls serverTls = ServerTls();
        FakeService service(tls ? &serverTls : nullptr);
        LinkTo(service, tls ? Vorn::Rpc::Https : Vorn::Rpc::Http);
        controller_->SetNoteConfig(3, 1);
        controller_->SetFunctionKey(true);
        controller_->ConnectConfirm(QString::fromUtf8("笔"), "AA:BB");
        controller_->CheckUpgrade();
        controller_->AppUpgrade();
        controller_->FirmwareUpgrade();
        controller_->FuncSwitch("laser", 2);
        controller_->FuncAppPath("app", 5, "/usr/bin/x");
        controller_->FuncUpdate();

        // Read without waiting, because the request methods return only once the answer is in; the
        // success records are checked the same way.
        const auto requests = service.Requests();
        // The loop below uses the same index for both lists, so a different count has to end the
        // test here.
        ASSERT_EQ(requests.size(), std::size(expected));
        const std::string origin =
            std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(service.Port());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE(expected[i].route);
            EXPECT_EQ(requests[i].method, expected[i].method);
            EXPECT_EQ(requests[i].path, expected[i].route);
            EXPECT_EQ(requests[i].body, expected[i].body);
            // The log names the method in lower case, while the service reports it in upper case.
            const std::string verb = requests[i].method == "GET" ? "get" : "post";
            EXPECT_EQ(RecordCount("url [" + origin + expected[i].route + "] " + verb + " success"),
                      1);
        }
        // The controller has to go before this round's service does; otherwise it would see the
        // link close and try to link again.
        recorder_.reset();
        controller_.reset();
    }
}

// A request that fails, whether unsent, refused by the service or unanswered, must leave a record
// and return to the caller. The code in the record is the HTTP status, or 0 when no answer came.
TEST_F(WSSControllerTest, FailedRequestsAreLoggedAndReturn) {
    StartController();
    // No service found yet: port 0.
    controller_->SetFunctionKey(false);
    EXPECT_EQ(RecordCount("url [http://127.0.0.1:0/api/v1/setFunctionKey] post failed, body: "
                          "{\"enable\":false}\n, code: 0"),
              1);

    FakeService service;
    // Published while the controller is already running, so the record is picked up by a later
    // look of the discovery.
    ASSERT_TRUE(service.Publish(Vorn::Rpc::Http));
    ASSERT_TRUE(Eventually([&] { return service.OpenConnections() == 1; }));
    const std::string origin = "http://127.0.0.1:" + std::to_string(service.Port());
    service.Route("/api/v1/setBrush", 404, "");
    // This route takes the request and gives no answer, so only the time-out can end the call.
    service.StallRoute("/api/v1/upgradeVersion");
    controller_->SetNoteConfig(1, 2);
    controller_->CheckUpgrade();  // ends at the 3000 ms time-out
    EXPECT_EQ(RecordCount("url [" + origin +
                          "/api/v1/setBrush] post failed, body: {\"color\":1,\"thickness\":2}\n, "
                          "code: 404"),
              1);
    // A time-out gives code 0 just like a missing service, and a GET is logged without a body.
    EXPECT_EQ(RecordCount("url [" + origin + "/api/v1/upgradeVersion] get failed, code: 0"), 1);
}

// A record with a protocol that is neither HTTP nor HTTPS still provides the port and the link;
// only the scheme stays as it was. Nothing was found before, so that is the initial http.
TEST_F(WSSControllerTest, AnUnknownProtocolKeepsThePreviousScheme) {
    FakeService service;
    LinkTo(service, Vorn::Rpc::VornRpc);
    // At least one, since the record may be looked at more than once; the exact count is left
    // open.
    EXPECT_GE(RecordCount("no matching protocol"), 1);
    EXPECT_EQ(RecordCount("find node: VellixService| port: " + std::to_string(service.Port()) +
                          "| protocol: 2"),
              1);
    // The request goes to the port of the new record under the old scheme, and the service answers
    // it.
    controller_->FuncUpdate();
    EXPECT_EQ(RecordCount("url [http://127.0.0.1:" + std::to_string(service.Port()) +
                          "/api/v1/buttonFunction/update] post success"),
              1);
}

// Covers both ways to lose a link: the connection closes under an unchanged record, and the
// service itself is replaced by one with a new record. PrepareDispatch is called once, so the
// controller must stay ready across links.
TEST_F(WSSControllerTest, LinksAgainAfterACloseAndFollowsARestartedService) {
    // Held by pointer so that the test can end this service and start another under the same
    // controller.
    auto service = std::make_unique<FakeService>();
    LinkTo(*service, Vorn::Rpc::Http);
    controller_->PrepareDispatch();

    // Closed while the record stays as it was.
    service->CloseConnections();
    // The count includes the first link, so 2 means that the controller has linked again.
    ASSERT_TRUE(Eventually([&] { return service->ConnectionsOpened() == 2; }));
    // An opened connection may be closed again; the push below needs one that is open now.
    ASSERT_TRUE(Eventually([&] { return service->OpenConnections() == 1; }));
    EXPECT_EQ(SignalsOf(*service, {{"/battery", R"({"percentage":61})"}}),
              std::vector<std::string>{"sigBatteryChange(61)"});

    // Restarted with a new port.
    service.reset();
    // The new service counts from zero, so one open connection is enough to prove the new link.
    service = std::make_unique<FakeService>();
    ASSERT_TRUE(service->Publish(Vorn::Rpc::Http));
    ASSERT_TRUE(Eventually([&] { return service->OpenConnections() == 1; }));
    EXPECT_EQ(SignalsOf(*service, {{"/battery", R"({"percentage":62})"}}),
              std::vector<std::string>{"sigBatteryChange(62)"});
}

// Stop must end an attempt that is waiting for its handshake, without a link coming about and
// without freeing the client early.
TEST_F(WSSControllerTest, StopEndsAConnectionAttemptInProgress) {
    // A service that takes the connection and never answers the handshake.
    SilentListener silent;
    // The listener is no FakeService, so its port is published directly under the node name the
    // controller looks for.
    ASSERT_TRUE(Vorn::Rpc::Publish(FakeService::kNode, silent.Port(), Vorn::Rpc::Http));
    StartController();
    // Only now is the attempt under way; an earlier Stop would test a controller that is not
    // connecting yet.
    ASSERT_TRUE(Eventually([&] { return silent.HasPendingConnection(); }));
    controller_->Stop();
    EXPECT_EQ(RecordCount("client connect success"), 0);
    EXPECT_EQ(RecordCount("~ProxyClient()"), 0);  // stopped, freed with the controller
    controller_.reset();
    // Exactly one client was made and freed: the ended attempt did not lead to another.
    EXPECT_EQ(RecordCount("~ProxyClient()"), 1);
}

}  // namespace
}  // namespace vellix::testing
