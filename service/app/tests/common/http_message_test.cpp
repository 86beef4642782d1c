/*
 * Checks how a request is parsed, how a reply is written and how a message is pushed to websocket
 * connections, using fakes that hold the input and keep the output. Log text is caught through a
 * hook that appends to one list shared by the whole process. A test that reads the log therefore
 * clears the list, sets the hook, runs the calls and removes the hook before it checks the
 * records.
 */
#include "common/http_message.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/http_component.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/http_server.h"

namespace app {
namespace common {
namespace {

// Answers just the trace id header; other names give an empty string, as an absent header would.
// The getters return references to members, so the request must outlive their use; the temporaries
// below live until Parse has returned.
class FakeRequest : public Vorn::Http::HttpRequest {
public:
    FakeRequest(std::string body, std::string traceId)
        : body_(std::move(body)), traceId_(std::move(traceId)) {}
    const std::string& GetBody() const override { return body_; }
    std::string GetHeader(const std::string& name) const override {
        return name == "x-auth-traceid" ? traceId_ : std::string();
    }
    const std::string& GetMethod() const override { return method_; }
    const std::string& GetPath() const override { return path_; }

private:
    std::string body_, traceId_, method_ = "POST", path_ = "/api/v1/test";
};

// Keeps the last value set for the body, the status and each header. The status starts at 0, so a
// 200 in a test proves that the writer set it.
class FakeResponse : public Vorn::Http::HttpResponse {
public:
    void SetBody(const std::string& text) override { body = text; }
    void SetHeader(const std::string& name, const std::string& value) override {
        headers[name] = value;
    }
    void SetStatus(int code) override { status = code; }
    std::string body;
    std::map<std::string, std::string> headers;
    int status = 0;
};

class FakeConnection : public Vorn::Http::WebsocketConnection {
public:
    explicit FakeConnection(std::string name) : name_(std::move(name)) {}
    void SendText(const std::string& text) override { sent.push_back(text); }
    std::string GetName() const override { return name_; }
    void Close() override {}
    std::vector<std::string> sent;

private:
    std::string name_;
};

// A static list, because the hook is a plain function pointer and can carry no state of its own.
// Records stay from one test to the next unless cleared.
std::vector<std::string>& LogRecords() {
    static std::vector<std::string> records;
    return records;
}

// Keeps the level and the text, as in "1 send first:...", and drops the other arguments.
void CaptureLog(const char*, int, const char*, int level, const char* text) {
    LogRecords().push_back(std::to_string(level) + " " + text);
}

// regex_match needs the whole text to fit: exactly 32 digits, with upper-case letters.
bool IsTraceId(const std::string& text) {
    return std::regex_match(text, std::regex("[0-9A-F]{32}"));
}

TEST(HttpMessage, RequestKeepsOrMakesItsTraceIdAndParsesItsBody) {
    HttpRequestData withId;
    withId.Parse(FakeRequest(R"({"color":1})", "abc"));
    EXPECT_EQ(withId.traceId, "abc");
    EXPECT_EQ(withId.body["color"], 1);

    HttpRequestData withoutId;
    // An empty body is no error: it leaves the JSON null, and the empty header leads to a new
    // trace id.
    withoutId.Parse(FakeRequest("", ""));
    EXPECT_TRUE(IsTraceId(withoutId.traceId)) << withoutId.traceId;
    EXPECT_TRUE(withoutId.body.is_null());

    // An unclosed object, plain words, and two texts that are not valid UTF-8, the last one inside
    // an otherwise correct object.
    for (const char* bad : {"{", "not json", "\xff\xfe", "{\"a\":\"\xc0\xaf\"}"}) {
        HttpRequestData request;
        EXPECT_THROW(request.Parse(FakeRequest(bad, "")), nlohmann::json::parse_error) << bad;
    }
}

// A body nested deeper than the limit would overflow the stack of the serving thread as soon as
// a route copies or writes it: it is refused before it is parsed and the route sees no object.
TEST(HttpMessage, DeeplyNestedBodiesAreRefusedUnparsed) {
    LogRecords().clear();
    Vorn::SetLogHook(&CaptureLog);
    std::string objects;
    for (int i = 0; i < 100000; ++i) {
        objects += R"({"a":)";
    }
    objects += "1" + std::string(100000, '}');
    // One level past the limit, so 513 by the log text below.
    const std::size_t over = kDeepestBodyNesting + 1;
    for (const std::string& deep :
         {objects, std::string(over, '[') + std::string(over, ']'), std::string(over, '{')}) {
        HttpRequestData request;
        ASSERT_NO_THROW(request.Parse(FakeRequest(deep, "t")));
        EXPECT_TRUE(request.body.is_null());
        // The trace id is kept although the body is refused, so the reply can still carry it.
        EXPECT_EQ(request.traceId, "t");
    }
    Vorn::SetLogHook(nullptr);
    // One record for each refused body; the assertion also guards the index below.
    ASSERT_EQ(LogRecords().size(), 3u);
    EXPECT_EQ(LogRecords()[0],
              "2 request body of /api/v1/test nested deeper than 512 levels: refused");

    std::string deepest;
    // Counts from 1, which gives 511 objects; the empty array inside them is level 512, exactly
    // the limit and still accepted.
    for (std::size_t i = 1; i < kDeepestBodyNesting; ++i) {
        deepest += R"({"a":)";
    }
    deepest += "[]" + std::string(kDeepestBodyNesting - 1, '}');
    HttpRequestData allowed;
    allowed.Parse(FakeRequest(deepest, ""));
    EXPECT_TRUE(allowed.body.is_object());
}

TEST(HttpMessage, ReplyHasTheEnvelopeInNameOrder) {
    HttpRequestData request;
    request.Parse(FakeRequest("", "trace-1"));
    HttpResponseData reply;
    // Set before SetCode to show that it resets both: the first reply has an empty message and
    // null data.
    reply.message = "left over";
    reply.data = 5;
    reply.SetCode("000000", request);

    FakeResponse empty;
    WriteHttpResponse(reply, empty);
    EXPECT_EQ(empty.body, R"({"code":"000000","data":null,"message":""})");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.headers["Content-Type"], "application/json;charset=UTF-8");
    EXPECT_EQ(empty.headers["x-auth-traceid"], "trace-1");

    reply.code = "00000001";
    reply.message = "ilegal param";
    // The keys are given out of order and come back sorted at each depth. The lone byte ff is not
    // UTF-8 and is written as the replacement character, ef bf bd, instead of making the writer
    // throw.
    reply.data = {{"zeta", "\xe4\xb8\xad"}, {"alpha", {{"b", 1}, {"a", 2}}}, {"bad", "\xff"}};
    FakeResponse filled;
    WriteHttpResponse(reply, filled);
    EXPECT_EQ(
        filled.body,
        "{\"code\":\"00000001\",\"data\":{\"alpha\":{\"a\":2,\"b\":1},\"bad\":\"\xef\xbf\xbd\","
        "\"zeta\":\"\xe4\xb8\xad\"},\"message\":\"ilegal param\"}");
    EXPECT_EQ(filled.status, 200);
}

TEST(HttpMessage, PushGoesToEveryConnectionWithOneLogRecord) {
    LogRecords().clear();
    Vorn::SetLogHook(&CaptureLog);
    auto first = std::make_shared<FakeConnection>("first");
    auto second = std::make_shared<FakeConnection>("second");
    PushWebsocketMessage({first, second}, "/battery", {{"percentage", 80}}, "t1");
    // With no connections nothing is sent and nothing logged, so three calls leave two records.
    PushWebsocketMessage({}, "/battery", {{"percentage", 81}}, "t2");
    // An empty trace id is replaced by a new one, while null data is sent as null.
    PushWebsocketMessage({first}, "/brush", nullptr, "");
    Vorn::SetLogHook(nullptr);

    const std::string expected = R"({"data":{"percentage":80},"traceId":"t1","url":"/battery"})";
    ASSERT_EQ(first->sent.size(), 2u);
    EXPECT_EQ(first->sent[0], expected);
    EXPECT_EQ(second->sent, std::vector<std::string>{expected});
    auto pushed = nlohmann::json::parse(first->sent[1]);
    EXPECT_TRUE(IsTraceId(pushed["traceId"])) << first->sent[1];
    EXPECT_TRUE(pushed["data"].is_null());
    ASSERT_EQ(LogRecords().size(), 2u);
    // The record names the first connection, though the second was sent the same text.
    EXPECT_EQ(LogRecords()[0], "1 send first:" + expected);
}

// The lookups must give null or an empty list when no application runs, so callers have to check
// before use.
TEST(HttpMessage, WithoutAnApplicationThereIsNoComponentAndNoConnection) {
    EXPECT_EQ(GetHttpServer(), nullptr);
    EXPECT_EQ(GetSystemNotify(), nullptr);
    EXPECT_TRUE(ServiceConnections().empty());
}

}  // namespace
}  // namespace common
}  // namespace app
