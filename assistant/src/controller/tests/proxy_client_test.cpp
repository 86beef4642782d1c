/*
 * Drives a ProxyClient against a fake service, with and without TLS, and against ports that refuse
 * or never answer. The outcome is read from three places: the return value of Connect, what the
 * callbacks received, and the number of log records with a given text. Pushes and closes arrive
 * asynchronously, so the tests wait with Eventually before they compare. The certificates are made
 * once for the suite, while the log capture belongs to each test.
 */
#include "controller/proxy_client.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller_rig.h"
#include "vorn/fake_service/fake_service.h"
#include "vorn/fake_service/test_certificates.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

namespace {

using vellix::testing::CountRecords;
using vellix::testing::SilentListener;
using Vorn::Testing::Eventually;
using Vorn::Testing::FakeService;
using Vorn::Testing::FakeServiceTls;

// Used as the retry pause, so that the cases that go through all five retries end quickly.
constexpr std::chrono::milliseconds kShortPause{20};

// A port that nothing listens on (bound and released at once).
std::uint16_t UnusedPort() {
    // The port is read before the listener's destructor closes the socket, so the caller gets a
    // number on which connections are then refused.
    SilentListener listener;
    return listener.Port();
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // The parser's result is not checked: this is meant for the literals of the tests, which are
    // valid JSON.
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

struct Push {
    std::string traceId;
    std::string topic;
    Json::Value data;
};

// The pushes a client handed to its callback.
class PushLog {
public:
    // The callback holds a pointer to this log, so the log must be there whenever a push is handed
    // over.
    void Attach(ProxyClient& client) {
        client.SetMessageCallback(
            [this](const std::string& traceId, const std::string& topic, const Json::Value& data) {
                // The test reads the log while pushes may still be coming in, so both sides take
                // the mutex.
                std::lock_guard<std::mutex> hold(mutex_);
                pushes_.push_back({traceId, topic, data});
            });
    }
    std::vector<Push> Pushes() const {
        // Returns a copy, which the test can go through without holding the lock.
        std::lock_guard<std::mutex> hold(mutex_);
        return pushes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Push> pushes_;
};

class ProxyClientTest : public ::testing::Test {
protected:
    // One set of certificates serves all tests of the suite; the folder they are made in has to
    // stay until the last test is done.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<Vorn::Testing::TempFolder>("proxy-client");
        certificates_ = Vorn::Testing::MakeTestCertificates(folder_->Root());
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Starts from the defaults and sets what the tests share; a test that needs another limit
    // changes the returned copy, as the connectLimit test does.
    static ProxyClientOptions Options(bool tls, std::uint16_t port) {
        ProxyClientOptions options;
        options.useTls = tls;
        options.port = port;
        options.path = "VellixService";
        options.caFile = certificates_.caFile;
        options.retryPause = kShortPause;
        return options;
    }
    int RecordCount(const std::string& text) const { return CountRecords(logs_, text); }

    static std::unique_ptr<Vorn::Testing::TempFolder> folder_;
    static Vorn::Testing::TestCertificates certificates_;
    Vorn::Testing::LogCapture logs_;
};

std::unique_ptr<Vorn::Testing::TempFolder> ProxyClientTest::folder_;
Vorn::Testing::TestCertificates ProxyClientTest::certificates_;

TEST_F(ProxyClientTest, HandsEveryJsonObjectPushToTheCallbackOverWsAndWss) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "wss" : "ws");
        Vorn::Testing::LogCapture logs;
        const FakeServiceTls serverTls{certificates_.serverCertificate, certificates_.serverKey};
        FakeService service(tls ? &serverTls : nullptr);
        ProxyClient client(Options(tls, service.Port()));
        PushLog log;
        log.Attach(client);
        ASSERT_TRUE(client.Connect());
        EXPECT_EQ(RecordCount("client connect success"), 1);
        // Connect returning true says only that the client's side is open; the service must count
        // the connection too before it pushes.
        ASSERT_TRUE(Eventually([&] { return service.OpenConnections() == 1; }));

        // Of the five pushes, the second is no JSON and the third is an array, so three reach the
        // callback. The last one is an object, so once three have arrived the two bad ones have
        // been dealt with as well.
        service.PushText(R"({"data":{"percentage":50},"traceId":"t-1","url":"/battery"})");
        service.PushText("not json");
        service.PushText("[1,2]");
        service.PushText(R"({"data":{"state":"connect"},"url":"/connectState"})");
        service.PushText(R"({"data":[3],"traceId":7,"url":"/brush"})");
        ASSERT_TRUE(Eventually([&] { return log.Pushes().size() == 3; }));

        const auto pushes = log.Pushes();
        EXPECT_EQ(pushes[0].traceId, "t-1");
        EXPECT_EQ(pushes[0].topic, "/battery");
        EXPECT_EQ(pushes[0].data, Parse(R"({"percentage":50})"));
        EXPECT_EQ(pushes[1].traceId, "");
        EXPECT_EQ(pushes[1].topic, "/connectState");
        // A member of another type is handed on as it came; a trace id that is no text is empty.
        EXPECT_EQ(pushes[2].traceId, "");
        EXPECT_EQ(pushes[2].data, Parse("[3]"));
        EXPECT_EQ(RecordCount("json error, payload: not json"), 1);
        EXPECT_EQ(RecordCount("push is not a JSON object, payload: [1,2]"), 1);
        // Only the three objects are logged as received; the other two leave just their error
        // records.
        EXPECT_EQ(RecordCount("websocket recv: "), 3);
    }
}

// Refused connections and rejected certificates must end alike: Connect returns false after its
// first attempt and five retries, and the service never sees an open connection.
TEST_F(ProxyClientTest, GivesUpAfterFiveRetriesWhenNoServiceCanBeReached) {
    const FakeServiceTls untrusted{certificates_.untrustedCertificate, certificates_.untrustedKey};
    const FakeServiceTls wrongName{certificates_.wrongNameCertificate, certificates_.wrongNameKey};
    struct Case {
        const char* name;
        bool tls;
        const FakeServiceTls* serverTls;  // null: nothing listens
    };
    const Case cases[] = {
        {"nothing listens (ws)", false, nullptr},
        {"nothing listens (wss)", true, nullptr},
        {"certificate of an unknown CA", true, &untrusted},
        {"certificate for another name", true, &wrongName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorn::Testing::LogCapture logs;
        std::unique_ptr<FakeService> service;
        if (c.serverTls != nullptr) {
            service = std::make_unique<FakeService>(c.serverTls);
        }
        ProxyClient client(Options(c.tls, service ? service->Port() : UnusedPort()));
        EXPECT_FALSE(client.Connect());
        // One record for the first attempt and one for each of the five retries: 1 + 5 = 6.
        EXPECT_EQ(RecordCount("client connect error url"), 6);
        for (int attempt = 1; attempt <= 5; ++attempt) {
            EXPECT_EQ(RecordCount("Retry attempt " + std::to_string(attempt) + " of 5"), 1);
        }
        EXPECT_EQ(RecordCount("client connect success"), 0);
        if (c.tls) {
            EXPECT_EQ(RecordCount("uri: wss://127.0.0.1:"), 1);
        }
        if (service) {
            // The service is listening in these cases, but the client rejects its certificate, so
            // no attempt becomes a WebSocket connection.
            EXPECT_EQ(service->ConnectionsOpened(), 0);
        }
    }
}

// Linking again is the work of ServiceLink, so the client itself must only report the close: the
// callback runs once and the service still counts a single connection.
TEST_F(ProxyClientTest, AClosedLinkIsReportedAndNotReopened) {
    FakeService service;
    ProxyClient client(Options(false, service.Port()));
    std::atomic<int> closes{0};
    client.SetClosedCallback([&] { ++closes; });
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(Eventually([&] { return service.OpenConnections() == 1; }));

    service.CloseConnections();
    ASSERT_TRUE(Eventually([&] { return closes == 1; }));
    EXPECT_EQ(RecordCount("client connect colse"), 1);
    EXPECT_EQ(service.ConnectionsOpened(), 1);
}

TEST_F(ProxyClientTest, DisconnectEndsAWaitingConnect) {
    SilentListener listener;
    ProxyClient client(Options(false, listener.Port()));
    // -1 stands for a Connect that has not returned; 0 and 1 are its two results.
    std::atomic<int> result{-1};
    std::thread opener([&] { result = client.Connect() ? 1 : 0; });
    // Once the connection is pending, Connect has got past the TCP stage and waits for a handshake
    // answer that never comes; that is the wait Disconnect has to end.
    ASSERT_TRUE(Eventually([&] { return listener.HasPendingConnection(); }));
    client.Disconnect();
    // Joining before the comparison makes sure that Connect has returned; if Disconnect did not
    // end it, the test would be held up here.
    opener.join();
    EXPECT_EQ(result, 0);
    client.Disconnect();  // a second call changes nothing
}

TEST_F(ProxyClientTest, ConnectEndsAtItsLimitWhenTheServiceNeverAnswers) {
    SilentListener listener;
    ProxyClientOptions options = Options(false, listener.Port());
    options.connectLimit = std::chrono::milliseconds(200);
    ProxyClient client(options);
    EXPECT_FALSE(client.Connect());
    // A single record shows that running into the limit is not followed by retries that run into
    // it again.
    EXPECT_EQ(RecordCount("connection not open after 200 ms"), 1);
}

}  // namespace
