/*
 * Makes blocking calls with HttpGet and HttpPost against the rig's server and checks the return
 * value, the response and the request as the server logged it. A call returns true when an HTTP
 * answer came back, whatever its status, and false when it was refused, timed out, failed its
 * certificate check or grew too large. Tests set a route first, then make the call, then read the
 * log. The additional CA is shared by the whole process, so the test that removes it also puts it
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "vorn/http_client/http_client.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

using Quenby::CHttpRequestParam;
using Quenby::CHttpResponseParam;
using Vorn::Testing::RigAnswer;

// Adds nothing to the rig's fixture; it only gives these tests a suite name of their own.
class HttpRequestTest : public Vorn::Testing::UpdateServerRigTest {
protected:
};

TEST_F(HttpRequestTest, GetSendsQueryParametersInOrderPercentEncoded) {
    Rig().Route("/api/v1/update", RigAnswer::Text(200, R"({"hasUpdate":false})"));
    CHttpRequestParam request(Rig().HttpsUrl("/api/v1/update"));
    request.SetUrlParam("appKey", "0123abcd");
    request.SetUrlParam("versionCode", "1.2.3.4");
    request.SetUrlParam("deviceMac", "AA:BB:CC:DD:EE:0F");
    // Holds characters that would otherwise split the query, and one outside ASCII, which is
    // encoded byte by byte from UTF-8: é becomes %C3%A9.
    request.SetUrlParam("tag", "a b&c=d/é");
    request.SetHeadParam("X-Trace", "t-1");
    CHttpResponseParam response;

    ASSERT_TRUE(Quenby::HttpGet(request, response));

    EXPECT_EQ(response.GetResponseCode(), 200);
    EXPECT_EQ(response.GetBody(), R"({"hasUpdate":false})");
    const auto requests = Rig().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].port, "https");
    EXPECT_EQ(requests[0].path, "/api/v1/update");
    // Parameters appear in the order they were set. A space becomes %20 rather than a plus sign,
    // and the dots of the version stay as they are.
    EXPECT_EQ(requests[0].query,
              "appKey=0123abcd&versionCode=1.2.3.4&deviceMac=AA%3ABB%3ACC%3ADD%3AEE%3A0F"
              "&tag=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(requests[0].headers.at("X-Trace"), "t-1");
}

TEST_F(HttpRequestTest, ParametersJoinAQueryTheAddressAlreadyHas) {
    Rig().Route("/q", RigAnswer::Text(200, "ok"));
    // The address already has its question mark, so the parameter must be joined with an
    // ampersand: fixed=1&k=v.
    CHttpRequestParam request(Rig().HttpUrl("/q?fixed=1"));
    request.SetUrlParam("k", "v");
    CHttpResponseParam response;

    ASSERT_TRUE(Quenby::HttpGet(request, response));

    ASSERT_EQ(Rig().Requests().size(), 1u);
    EXPECT_EQ(Rig().Requests()[0].query, "fixed=1&k=v");
}

TEST_F(HttpRequestTest, PostSendsBodyAndHeadersAndReturnsAnyStatus) {
    Rig().Route("/voice/back", RigAnswer::Text(500, "broken"));
    CHttpRequestParam request(Rig().HttpsUrl("/voice/back"));
    request.SetHeadParam("Content-Type", "application/json");
    request.SetTransferTimeout(2000);
    CHttpResponseParam response;

    // Status 500 is still an answer, so the call succeeds and leaves the judgement to the caller.
    ASSERT_TRUE(Quenby::HttpPost(request, R"({"a":1})", response));

    EXPECT_EQ(response.GetResponseCode(), 500);
    EXPECT_EQ(response.GetBody(), "broken");
    const auto requests = Rig().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/json");
}

TEST_F(HttpRequestTest, OnlyAVerifiedCertificateForTheHostIsAccepted) {
    struct Case {
        std::string name;
        std::string url;
        bool accepted;
    };
    Rig().Route("/tls", RigAnswer::Text(200, "secret"));
    const Case cases[] = {
        {"trusted by the additional CA", Rig().HttpsUrl("/tls"), true},
        {"signed by an unknown CA", Rig().UntrustedUrl("/tls"), false},
        {"made out to another host", Rig().WrongNameUrl("/tls"), false},
    };
    for (const auto& item : cases) {
        CHttpResponseParam response;
        EXPECT_EQ(Quenby::HttpGet(CHttpRequestParam(item.url), response), item.accepted)
            << item.name;
        // A refused connection must not leave any body in the response.
        EXPECT_EQ(response.GetBody().empty(), !item.accepted) << item.name;
    }
    // Only the requests over the trusted certificate got as far as the server.
    const auto requests = Rig().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].port, "https");
}

TEST_F(HttpRequestTest, TheTestCaIsTrustedOnlyWhileItIsSet) {
    Rig().Route("/tls", RigAnswer::Text(200, "ok"));
    CHttpResponseParam response;
    // An empty path drops the additional CA and leaves the system's certificates, which do not
    // cover the rig's server.
    ASSERT_TRUE(Quenby::SetAdditionalCaFile(""));
    EXPECT_FALSE(Quenby::HttpGet(CHttpRequestParam(Rig().HttpsUrl("/tls")), response));

    const std::string notPem = Rig().Folder() + "/not-a-certificate.pem";
    std::ofstream(notPem) << "hello\n";
    // A file without a certificate and a file that does not exist fail alike, and both leave the
    // current trust store in place.
    EXPECT_FALSE(Quenby::SetAdditionalCaFile(notPem));
    EXPECT_FALSE(Quenby::SetAdditionalCaFile(Rig().Folder() + "/missing.pem"));

    // Shows that the CA can be set again, and also restores it for the tests that run after this
    // one in the same process.
    ASSERT_TRUE(Quenby::SetAdditionalCaFile(Rig().CaFile()));
    EXPECT_TRUE(Quenby::HttpGet(CHttpRequestParam(Rig().HttpsUrl("/tls")), response));
}

TEST_F(HttpRequestTest, ASlowServerEndsTheCallAtTheTransferTimeout) {
    auto slow = RigAnswer::Text(200, "late");
    // The delay is far longer than the 300 ms transfer timeout, so only the timeout can end the
    // call early.
    slow.delayMs = 60000;
    Rig().Route("/slow", slow);
    CHttpRequestParam request(Rig().HttpsUrl("/slow"));
    request.SetConnectTimeout(2000);
    request.SetTransferTimeout(300);
    CHttpResponseParam response;

    EXPECT_FALSE(Quenby::HttpGet(request, response));
    EXPECT_EQ(response.GetResponseCode(), 0);

    // libcurl reads 0 as "no limit"; here it keeps the bound.
    request.SetTransferTimeout(0);
    // Zero and negative values both fall back to the defaults, which the getters show without
    // another call.
    request.SetConnectTimeout(-1);
    EXPECT_EQ(request.GetTransferTimeout(), CHttpRequestParam::kDefaultTransferTimeoutMs);
    EXPECT_EQ(request.GetConnectTimeout(), CHttpRequestParam::kDefaultConnectTimeoutMs);
}

TEST_F(HttpRequestTest, AnOversizedAnswerFails) {
    RigAnswer garbage;
    // That is 10485760 bytes, more than the client accepts. The part that had arrived is not
    // handed out as a body.
    garbage.garbageBytes = 10 * 1024 * 1024;
    Rig().Route("/garbage", garbage);
    CHttpResponseParam response;

    EXPECT_FALSE(Quenby::HttpGet(CHttpRequestParam(Rig().HttpsUrl("/garbage")), response));
    EXPECT_TRUE(response.GetBody().empty());
}

TEST_F(HttpRequestTest, RedirectsAreReturnedNotFollowed) {
    const std::string targets[] = {Rig().HttpUrl("/elsewhere"), "https://localhost/elsewhere"};
    for (const auto& target : targets) {
        // Clears the log in each round, so that the count below covers only this target.
        Rig().ClearRequests();
        Rig().Route("/moved", RigAnswer::RedirectTo(target));
        CHttpResponseParam response;
        ASSERT_TRUE(Quenby::HttpGet(CHttpRequestParam(Rig().HttpsUrl("/moved")), response));
        EXPECT_EQ(response.GetResponseCode(), 302) << target;
        EXPECT_EQ(Rig().Requests().size(), 1u) << target;
    }
}

TEST_F(HttpRequestTest, HeaderTextThatWouldAddLinesIsRefused) {
    Rig().Route("/h", RigAnswer::Text(200, "ok"));
    // A line break in a value or name could start a header of its own, such as X-Injected. A colon
    // would move the border between name and value, and an empty name is no header.
    const std::pair<std::string, std::string> headers[] = {
        {"X-Value", "a\r\nX-Injected: 1"}, {"X-Bad\nName", "v"}, {"Bad:Name", "v"}, {"", "v"}};
    for (const auto& [name, value] : headers) {
        CHttpRequestParam request(Rig().HttpUrl("/h"));
        request.SetHeadParam(name, value);
        CHttpResponseParam response;
        // SetHeadParam reports nothing; the refusal comes from the call, before anything is sent.
        EXPECT_FALSE(Quenby::HttpGet(request, response)) << name;
    }
    EXPECT_TRUE(Rig().Requests().empty());
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAddressesAreFetched) {
    const std::string path = Rig().Folder() + "/local.txt";
    // The file really exists, so the failure comes from the scheme and not from a missing file.
    std::ofstream(path) << "local file";
    for (const std::string& url : {"file://" + path, std::string("ftp://127.0.0.1/x")}) {
        CHttpResponseParam response;
        EXPECT_FALSE(Quenby::HttpGet(CHttpRequestParam(url), response)) << url;
        EXPECT_TRUE(response.GetBody().empty()) << url;
    }
}

}  // namespace
