// Black-box tests of VellixService: the built program, started by the rig, reached only over its
// discovery record, HTTP and WebSocket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "service_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/silent_socket.h"
#include "vorn/test_support/taken_port.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using Vorn::Testing::HttpCall;
using Vorn::Testing::WebsocketClient;

bool IsTraceId(const std::string& text) {
    return std::regex_match(text, std::regex("[0-9A-F]{32}"));
}

// Reads pushes until one for that topic arrives; nothing when none comes in time.
std::optional<nlohmann::json> AwaitPush(WebsocketClient& client, const std::string& topic) {
    while (auto text = client.Read()) {
        auto message = nlohmann::json::parse(*text);
        if (message["url"] == topic) {
            return message;
        }
    }
    return std::nullopt;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
        ASSERT_TRUE(rig_.Start());
    }

    // Leaves a thread of the probe module in the open of a FIFO, which the module's stop waits
    // for until someone opens the FIFO for writing; the FIFO's path, or empty when that failed.
    std::string WedgeTheProbesStop() {
        const std::string fifo = rig_.Folder() + "/wedge";
        const bool wedged =
            mkfifo(fifo.c_str(), 0600) == 0 && HttpCall(rig_.Port(), "POST", "/api/v1/probe/wedge",
                                                        nlohmann::json{{"fifo", fifo}}.dump())
                                                       .status == 200;
        return wedged ? fifo : std::string();
    }

    ServiceRig rig_;
};

// The unit's command line (the program and /winService) run by hand, outside systemd: the run
// still ends with 69, and one line on standard error says why and how the service is started.
TEST(ServiceByHandTest, TheUnitsCommandLineSaysHowTheServiceIsStarted) {
    ServiceRig rig;
    rig.SetEnvironment("NOTIFY_SOCKET", "");
    std::string errors;
    EXPECT_EQ(rig.RunByHand({"/winService"}, errors), 69);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "not one line: " << errors;
    EXPECT_NE(errors.find("/winService"), std::string::npos) << errors;
    EXPECT_NE(errors.find("systemctl start VellixService"), std::string::npos) << errors;
}

TEST_F(ServiceTest, PublishesItsNodeWhileRunningAndGivesWayToASecondInstance) {
    EXPECT_EQ(rig_.RecordValue("pid"), std::to_string(rig_.Pid()));
    EXPECT_EQ(rig_.RecordValue("protocol"), "HTTP");
    EXPECT_EQ(rig_.RecordValue("exe"), "VellixService");
    EXPECT_NE(rig_.RunSecondInstance(), 0);
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "{}").status, 200);

    EXPECT_EQ(rig_.Stop(), 0);
    EXPECT_FALSE(rig_.RecordValue("pid"));
}

TEST_F(ServiceTest, RepliesCarryTheEnvelopeAndTheTraceId) {
    auto reply = HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", R"({"b":1,"a":"\u4e2d"})",
                          {{"x-auth-traceid", "trace-7"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(reply.Header("x-auth-traceid"), "trace-7");
    EXPECT_EQ(reply.body,
              "{\"code\":\"000000\",\"data\":{\"a\":\"\xe4\xb8\xad\",\"b\":1},\"message\":\"\"}");

    auto fresh = HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "[1]");
    EXPECT_TRUE(IsTraceId(fresh.Header("x-auth-traceid"))) << fresh.Header("x-auth-traceid");
    EXPECT_EQ(fresh.body, R"({"code":"00000001","data":null,"message":"ilegal param"})");
}

TEST_F(ServiceTest, BadBodiesAndThrowingHandlersLeaveTheServerUp) {
    for (const std::string& body :
         std::vector<std::string>{"{", "not json", "\xff\xfe", std::string(2 * 1024 * 1024, ' ')}) {
        const int status = HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", body).status;
        EXPECT_TRUE(status == 500 || status == 413) << status;
    }
    auto thrown = HttpCall(rig_.Port(), "GET", "/api/v1/probe/throw");
    EXPECT_EQ(thrown.status, 500);
    EXPECT_EQ(nlohmann::json::parse(thrown.body)["message"], "request failed: probe failure");
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "{}").status, 200);
}

// A body nested 100,000 levels deep (well under the body limit, and deep enough to overflow the
// serving thread's stack if it were parsed recursively) is answered "ilegal param", and the service
// goes on serving.
TEST_F(ServiceTest, DeeplyNestedBodiesAreAnsweredAsIlegalParams) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += R"({"a":)";
    }
    deep += "1" + std::string(100000, '}');
    auto reply = HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", deep);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"code":"00000001","data":null,"message":"ilegal param"})");
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "{}").status, 200);
    EXPECT_EQ(rig_.Stop(), 0);
}

// A body holding a number that no value can hold is valid JSON the JSON library will not read:
// each route answers it as it answers a body that is not an object, with status 200 like every
// reply it writes, the routes that never read their body included.
TEST_F(ServiceTest, BodiesWithNumbersThatDoNotFitGetEachRoutesReplyToABodyThatIsNoObject) {
    const std::string digits(5000, '9');
    const std::string bodies[] = {R"({"color":)" + digits + "}", R"({"a":[1e999999]})", "[]"};
    const struct {
        const char* method;
        const char* route;
        const char* code;
    } routes[] = {
        {"POST", "/api/v1/setBrush", "00000001"},
        {"POST", "/api/v1/setFunctionKey", "00000001"},
        {"POST", "/api/v1/switchFunction", "00000002"},
        {"POST", "/api/v1/buttonFunction/switch", "00000002"},
        {"POST", "/api/v1/buttonFunction/path", "00000002"},
        {"GET", "/api/v1/upgradeVersion", "000000"},
        {"POST", "/api/v1/upgrade", "000010"},  // no update is offered
        {"POST", "/api/v1/firmwareUpgrade", "000010"},
    };
    for (const auto& route : routes) {
        for (const std::string& body : bodies) {
            const auto reply = HttpCall(rig_.Port(), route.method, route.route, body);
            EXPECT_EQ(reply.status, 200) << route.route << " " << body.substr(0, 12);
            ASSERT_TRUE(nlohmann::json::accept(reply.body)) << route.route << " " << reply.body;
            EXPECT_EQ(nlohmann::json::parse(reply.body)["code"], route.code)
                << route.route << " " << body.substr(0, 12);
        }
    }
    EXPECT_EQ(rig_.Stop(), 0);
}

TEST_F(ServiceTest, WebPagesAndForeignHostNamesAreRefused) {
    const std::string port = std::to_string(rig_.Port());
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "{}",
                       {{"Origin", "http://evil.example"}})
                  .status,
              403);
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", "{}",
                       {{"Host", "evil.example:" + port}})
                  .status,
              403);
    WebsocketClient webPage;
    EXPECT_FALSE(
        webPage.Connect(rig_.Port(), "/VellixService", {{"Origin", "http://evil.example"}}));
}

TEST_F(ServiceTest, WebsocketClientsGetTheOpenPushesAndEveryLaterPush) {
    // The service's own subsystems push on open as well, so the probe's push is looked for among
    // the messages rather than expected first.
    WebsocketClient first;
    ASSERT_TRUE(first.Connect(rig_.Port(), "/VellixService"));
    auto opened = AwaitPush(first, "/probe/open");
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["data"], nlohmann::json({{"ready", true}}));
    EXPECT_TRUE(IsTraceId((*opened)["traceId"]));

    WebsocketClient second;
    ASSERT_TRUE(second.Connect(rig_.Port(), "/VellixService"));
    // Every push goes to every open connection, those of an open callback included.
    EXPECT_TRUE(AwaitPush(first, "/probe/open"));
    EXPECT_TRUE(AwaitPush(second, "/probe/open"));

    HttpCall(rig_.Port(), "POST", "/api/v1/probe/echo", R"({"x":1})", {{"x-auth-traceid", "t9"}});
    for (WebsocketClient* client : {&first, &second}) {
        auto echoed = AwaitPush(*client, "/probe/echo");
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->dump(), R"({"data":{"x":1},"traceId":"t9","url":"/probe/echo"})");
    }
}

// A thread stuck in the open of a FIFO that nobody opens for writing (the probe module's, which
// its stop waits for) does not keep the service alive after SIGTERM: the stop is bounded, the
// service ends within 9 s, says which step had not finished, and its status says the end was not
// clean.
TEST_F(ServiceTest, EndsWithinNineSecondsOfSigtermWhateverAThreadWaitsFor) {
    ASSERT_FALSE(WedgeTheProbesStop().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into its open

    const auto asked = std::chrono::steady_clock::now();
    const int status = rig_.Stop();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::seconds(9));
    EXPECT_EQ(status, 71);
    EXPECT_EQ(CountInLogs(rig_.LogFolder(),
                          "\"Application Stop\" (modules) had not finished; ending it now"),
              1);
}

// The local interface lets a request that runs when the stop begins finish within its wind-down
// (5 s); the service's own bound on the stop leaves room for that, so a slow request does not
// turn a clean stop into an overdue one.
TEST_F(ServiceTest, ARequestFinishingWithinTheInterfacesWindDownLeavesTheStopClean) {
    const std::string mark = rig_.Folder() + "/slow-began";
    std::thread slow([&] {
        HttpCall(rig_.Port(), "POST", "/api/v1/probe/slow",
                 nlohmann::json{{"ms", 4800}, {"mark", mark}}.dump());
    });
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return std::filesystem::exists(mark); }));
    EXPECT_EQ(rig_.Stop(), 0);
    slow.join();
}

// After SIGTERM the service's parts stop one by one while the interface still listens (here the
// probe module's stop holds the rest back): nothing new is acted on then, so that no setting is
// changed behind a part that has stopped, or cut half stored when the stop runs out of time.
TEST_F(ServiceTest, RequestsDuringAStopAreAnswered503) {
    const std::string fifo = WedgeTheProbesStop();
    ASSERT_FALSE(fifo.empty());
    ASSERT_EQ(kill(rig_.Pid(), SIGTERM), 0);
    Vorn::Testing::HttpReply reply;
    EXPECT_TRUE(Vorn::Testing::Eventually([&] {
        reply = HttpCall(rig_.Port(), "POST", "/api/v1/setBrush", R"({"color":1,"thickness":2})");
        return reply.status != 200;
    }));
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"code":"503","data":null,"message":"the service is stopping"})");

    // The stop goes on once the probe's thread, which may still be on its way to its open, is
    // let go.
    EXPECT_TRUE(Vorn::Testing::Eventually([&] {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0 && close(writer) == 0;
    }));
    EXPECT_EQ(rig_.Stop(), 0);
}

// A service that cannot listen serves nobody: it ends with a failure, so that the service manager
// starts it again, says why in its log, and publishes no record.
TEST(ServiceListenTest, AServiceThatCannotListenEndsWithAFailureAndSaysWhy) {
    Vorn::Testing::TakenPort taken;
    ServiceRig rig;
    rig.AddSetting("httpserver", "h1.port", std::to_string(taken.Port()));
    EXPECT_EQ(rig.RunToItsEnd(), 69);
    EXPECT_EQ(
        CountInLogs(rig.LogFolder(), "Cannot listen on 127.0.0.1:" + std::to_string(taken.Port()) +
                                         ": Address already in use"),
        1);
    EXPECT_EQ(
        CountInLogs(rig.LogFolder(), "the local HTTP interface (HttpServerSystem) did not start"),
        1);
    EXPECT_FALSE(rig.RecordValue("pid"));
}

// A system bus that takes the connection and never answers, whose authentication sd-bus waits for
// 90 s by itself, holds up neither the service's start nor its end: Bluetooth LE gives up on such a
// bus, says so, and stays unavailable, while the rest of the service serves.
TEST(ServiceSystemBusTest, ABusThatNeverAnswersLeavesTheServiceServingWithoutBluetoothLe) {
    Vorn::Testing::SilentSocket silentBus;
    ASSERT_FALSE(silentBus.Path().empty());
    ServiceRig rig;
    rig.AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
    rig.SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + silentBus.Path());
    ASSERT_TRUE(rig.Start());

    EXPECT_EQ(HttpCall(rig.Port(), "POST", "/api/v1/probe/echo", "{}").status, 200);
    EXPECT_GT(silentBus.Connections(), 0u);  // the service did reach the bus
    // Written only when Bluetooth LE's central cannot be made; other parts that try the bus say
    // "cannot open the system bus" too.
    EXPECT_EQ(CountInLogs(rig.LogFolder(), "libs::bluetooth::BleDeviceService::New"), 1);
    EXPECT_EQ(rig.Stop(), 0);
}

// The service loads the crash-report subsystem ApmSystem from its internalSystem folder: with
// "crash.path" set, dying of a fatal signal leaves a report there.
TEST(ServiceCrashReportTest, AFatalSignalLeavesACrashReport) {
    ServiceRig rig;
    const std::filesystem::path reports = rig.Folder() + "/crash";
    rig.AddSetting("crash", "path", reports.string());
    ASSERT_TRUE(rig.Start());

    ASSERT_EQ(kill(rig.Pid(), SIGSEGV), 0);
    rig.Stop();  // reaps it; it died of its signal, so there is no exit status

    ASSERT_TRUE(std::filesystem::is_directory(reports));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("VellixService-", 0), 0u) << names[0];
}

}  // namespace
}  // namespace testing
}  // namespace vellix
