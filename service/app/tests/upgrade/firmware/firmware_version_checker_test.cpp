/*
 * Sends version checks to a local HTTPS update server and examines both the query that arrives and
 * the result that comes back. PenOn builds the parameter for a pen model,
 * FirmwareVersionChecker::Check performs the request before it returns, and LogCapture shows why
 * an answer was rejected. The result separates two kinds of "no update": a valid answer without an
 * offer leaves checkFailed false, while an error, an illegal answer or a missing parameter sets
 * it. In each case the caller gets a result object, not null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "upgrade/firmware/firmware_version_checker.h"
#include "vorn/http_client/http_client.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

using app::upgrade::firmware::FirmwareVersionChecker;
using app::upgrade::firmware::FirmwareVersionParameter;
using app::upgrade::firmware::FirmwareVersionParameterQX1;
using app::upgrade::firmware::FirmwareVersionParameterQX2;
using Vorn::Testing::LogCapture;
using Vorn::Testing::RigAnswer;

constexpr const char* kAppKey = "fedcba9876543210fedcba9876543210fedcba98";
constexpr const char* kMd5 = "00112233445566778899aabbccddeeff";
// A complete offer with one field the checker does not know, extra, which must not spoil the
// answer. The .invalid domain is reserved and never resolves; a check only reports the address and
// does not fetch it.
const std::string kUpdate =
    std::string(R"({"hasUpdate":true,"targetVersionCode":"1.2.0","downloadUrl":)") +
    R"("https://files.invalid/qx2-1.2.0.zip","fileMd5":")" + kMd5 + R"(","extra":[1]})";

class FirmwareVersionCheckerTest : public Vorn::Testing::UpdateServerRigTest {
protected:
    // The model is chosen by the template argument, but the pointer returned is to the base type,
    // so Check has to find the model's resource tag through the object itself.
    template <typename Parameter>
    static std::shared_ptr<FirmwareVersionParameter> PenOn(const std::string& host) {
        auto parameter = std::make_shared<Parameter>(libs::upgrade::UpdateServer{host, kAppKey});
        parameter->version = "1.0.7";
        parameter->mac = "00:1A:2B:3C:4D:5E";
        return parameter;
    }
};

TEST_F(FirmwareVersionCheckerTest, EachPenModelAsksWithItsResourceTag) {
    Rig().Route("/api/v1/update", RigAnswer::Text(200, R"({"hasUpdate":false})"));
    FirmwareVersionChecker::Check(PenOn<FirmwareVersionParameterQX2>(Rig().HttpsHost()));
    FirmwareVersionChecker::Check(PenOn<FirmwareVersionParameterQX1>(Rig().HttpsHost()));

    // The whole query is compared, so the order of the parameters counts as well. Colons in the
    // MAC address arrive percent-encoded: 00:1A becomes 00%3A1A.
    const std::string common = std::string("appKey=") + kAppKey +
                               "&versionCode=1.0.7&deviceMac=00%3A1A%3A2B%3A3C%3A4D%3A5E"
                               "&platform=in_app_update&resourceTag=";
    const auto requests = Rig().Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.port, "https");
        EXPECT_EQ(request.path, "/api/v1/update");
    }
    // The checks ran one after the other, so the requests are in call order: QX2 first, then QX1.
    EXPECT_EQ(requests[0].query, common + "vellix_firmware");
    EXPECT_EQ(requests[1].query, common + "vellix_firmware_qx1_tavik");
}

TEST_F(FirmwareVersionCheckerTest, AnUpdateAnswerFillsTheResult) {
    Rig().Route("/api/v1/update", RigAnswer::Text(200, kUpdate));

    const auto result =
        FirmwareVersionChecker::Check(PenOn<FirmwareVersionParameterQX2>(Rig().HttpsHost()));

    EXPECT_TRUE(result->hasUpdate);
    EXPECT_EQ(result->version, "1.0.7");
    EXPECT_EQ(result->targetVersionCode, "1.2.0");
    EXPECT_EQ(result->downloadUrl, "https://files.invalid/qx2-1.2.0.zip");
    EXPECT_EQ(result->fileMd5, kMd5);
    EXPECT_FALSE(result->checkFailed);
}

TEST_F(FirmwareVersionCheckerTest, EveryOtherAnswerGivesNoUpdateAndIsLogged) {
    struct Case {
        std::string name;
        RigAnswer answer;
        std::string logged;  // empty: a plain "no update" that is not logged
    };
    RigAnswer garbage;
    // 10,485,760 bytes. The expected log line is that of a failed request, not of illegal JSON, so
    // the transfer itself is given up.
    garbage.garbageBytes = 10 * 1024 * 1024;
    const std::string illegal = "json is illegal. ";
    // Several cases carry an otherwise good offer so that a single defect decides: status 500
    // comes with the full kUpdate body, and the bad digest and the missing address each spoil one
    // field. The deep nesting is 200,000 opening plus 200,000 closing brackets, the 400000 bytes
    // named in the log.
    const Case cases[] = {
        {"no update", RigAnswer::Text(200, R"({"hasUpdate":false,"targetVersionCode":"9"})"), ""},
        {"status 500", RigAnswer::Text(500, kUpdate), "Response code : 500"},
        {"nested under data", RigAnswer::Text(200, R"({"data":)" + kUpdate + "}"),
         illegal + R"({"data":{)"},
        {"hasUpdate as a text",
         RigAnswer::Text(200, R"({"hasUpdate":"true","targetVersionCode":"1.2.0"})"),
         illegal + R"({"hasUpdate":"true")"},
        {"null", RigAnswer::Text(200, "null"), illegal + "null"},
        {"not JSON", RigAnswer::Text(200, "hasUpdate=true"), illegal + "hasUpdate=true"},
        {"digest that is no digest",
         RigAnswer::Text(200, R"({"hasUpdate":true,"targetVersionCode":"1.2.0","downloadUrl":)"
                              R"("https://files.invalid/a.zip","fileMd5":"../../../etc/x"})"),
         illegal},
        {"missing download address",
         RigAnswer::Text(200, std::string(R"({"hasUpdate":true,"targetVersionCode":"1.2.0",)") +
                                  R"("fileMd5":")" + kMd5 + R"("})"),
         illegal},
        {"10 MB of garbage", garbage, "HttpGet failed."},
        {"nested 200,000 deep",
         RigAnswer::Text(200, std::string(200000, '[') + std::string(200000, ']')),
         "(400000 bytes) (nested deeper than 512 levels)"},
    };
    for (const auto& item : cases) {
        Rig().Route("/api/v1/update", item.answer);
        // A new capture for each case, so that a message from an earlier check cannot satisfy this
        // one.
        LogCapture log;

        const auto result =
            FirmwareVersionChecker::Check(PenOn<FirmwareVersionParameterQX2>(Rig().HttpsHost()));

        ASSERT_NE(result, nullptr) << item.name;
        EXPECT_FALSE(result->hasUpdate) << item.name;
        EXPECT_EQ(result->version, "1.0.7") << item.name;
        // Stays empty even in the first case, where the server names version "9" next to hasUpdate
        // false.
        EXPECT_EQ(result->targetVersionCode, "") << item.name;
        EXPECT_EQ(result->downloadUrl, "") << item.name;
        EXPECT_EQ(result->fileMd5, "") << item.name;
        // Only the plain "no update" is an answer; every other one leaves the question open.
        EXPECT_EQ(result->checkFailed, !item.logged.empty()) << item.name;
        if (item.logged.empty())
            EXPECT_TRUE(log.Records().empty()) << item.name;
        else
            EXPECT_TRUE(log.Has(2, item.logged)) << item.name;
    }
}

TEST_F(FirmwareVersionCheckerTest, AServerThatCannotBeTrustedOrNeverAnswersGivesNoUpdate) {
    auto never = RigAnswer::Text(200, kUpdate);
    // Longer than the client is willing to wait, so the last host runs into the client's time-out
    // and this test takes that long.
    never.delayMs = 120000;
    Rig().Route("/api/v1/update", never);
    const std::string wrongCertificate = Rig().WrongNameUrl("");
    const std::string hosts[] = {
        Rig().UntrustedUrl("").substr(std::string("https://").size()),
        wrongCertificate.substr(std::string("https://").size()),
        Rig().HttpsHost(),  // ends at the client's default transfer time-out
    };
    for (const auto& host : hosts) {
        LogCapture log;
        const auto result = FirmwareVersionChecker::Check(PenOn<FirmwareVersionParameterQX1>(host));
        EXPECT_FALSE(result->hasUpdate) << host;
        EXPECT_TRUE(result->checkFailed) << host;
        EXPECT_TRUE(log.Has(2, "HttpGet failed.")) << host;
    }
    const auto requests = Rig().Requests();
    // Three checks but one request: the two hosts with a bad certificate fail in the TLS
    // handshake, before any HTTP request is sent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].port, "https");
}

// Uses TEST because no server is needed; its suite name differs from the fixture's, since
// GoogleTest does not allow TEST and TEST_F in one suite.
TEST(FirmwareVersionChecker, NoParameterGivesAnEmptyResult) {
    const auto result = FirmwareVersionChecker::Check(nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->hasUpdate);
    EXPECT_TRUE(result->checkFailed);
}

}  // namespace
