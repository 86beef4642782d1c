/*
 * Tests VersionInfo against a test server that gives a chosen reply to each check, and the
 * building of the update address from settings. Most tests start from a record that already knows
 * an update, send a second reply and look at whether the stored answer was replaced, cleared or
 * kept. The failure mark is checked beside it, because "no update" and "no usable reply" must stay
 * distinguishable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/upgrade/update_server.h"
#include "libs/upgrade/version_info.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/http_client/http_client.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

using libs::upgrade::VersionInfo;
using Vorn::Testing::LogCapture;
using Vorn::Testing::RigAnswer;

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef01234567";
// Mixes upper and lower case on purpose of comparison: the tests expect the digest back exactly as
// sent.
constexpr const char* kMd5 = "0123456789ABCDEF0123456789abcdef";

// A complete answer with all four texts, also used wrapped in another object as an example of a
// reply that announces nothing.
const std::string kUpdate = std::string(R"({"hasUpdate":true,"targetVersionCode":"2.0.0.1",)") +
                            R"("downloadUrl":"https://files.invalid/VellixService-2.0.0.1.run",)" +
                            R"("fileMd5":")" + kMd5 + R"(","name":"VellixService 2.0"})";

// Replaces each colon by its percent code, so "a:b:c" becomes "a%3Ab%3Ac". The loop ends because
// the replacement holds no colon itself.
std::string Encoded(std::string text) {
    for (std::size_t at; (at = text.find(':')) != std::string::npos;)
        text.replace(at, 1, "%3A");
    return text;
}

class VersionInfoTest : public Vorn::Testing::UpdateServerRigTest {
protected:
    // A version record whose last answer is the update above.
    std::unique_ptr<VersionInfo> WithKnownUpdate() {
        auto info = std::make_unique<VersionInfo>(kAppKey, "1.0.0.3");
        Rig().Route("/api/v1/update", RigAnswer::Text(200, kUpdate));
        info->RequestPivoVersionInfo(Url());
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(info->HasUpdate());
        EXPECT_FALSE(info->LastCheckFailed());
        return info;
    }
    static std::string Url() { return Rig().HttpsUrl("/api/v1/update"); }
};

TEST_F(VersionInfoTest, AsksWithTheProgramsParametersInOrder) {
    Rig().Route("/api/v1/update", RigAnswer::Text(200, R"({"hasUpdate":false})"));
    VersionInfo info(kAppKey, "1.0.0.3");

    info.RequestPivoVersionInfo(Url());

    const auto requests = Rig().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/v1/update");
    // The whole query is compared as one text, which fixes the order of the parameters and the
    // encoding of the device address as well as their values.
    EXPECT_EQ(requests[0].query, std::string("appKey=") + kAppKey + "&versionCode=1.0.0.3" +
                                     "&deviceMac=" + Encoded(libs::upgrade::GetDeviceMac()) +
                                     "&platform=windows_app");
}

TEST_F(VersionInfoTest, AnUpdateAnswerReplacesEveryField) {
    const auto info = WithKnownUpdate();
    const auto answer = info->GetAnswer();
    EXPECT_EQ(answer.targetVersionCode, "2.0.0.1");
    EXPECT_EQ(answer.downloadUrl, "https://files.invalid/VellixService-2.0.0.1.run");
    EXPECT_EQ(answer.fileMd5, kMd5);
    EXPECT_EQ(answer.name, "VellixService 2.0");
    EXPECT_EQ(info->GetLatestVersion(), "2.0.0.1");
    EXPECT_EQ(info->GetLocalVersion(), "1.0.0.3");
}

TEST_F(VersionInfoTest, AnswersWithoutAnUpdateClearTheLastOne) {
    // All four are valid JSON without a boolean true under hasUpdate at the top level: false, a
    // string, an update one level too deep, and an array. Each counts as a usable "no update".
    const std::string bodies[] = {
        R"({"hasUpdate":false})",
        R"({"hasUpdate":"true","targetVersionCode":"2.0.0.1","downloadUrl":"u","fileMd5":"x"})",
        R"({"data":)" + kUpdate + "}",
        R"([1,2])",
    };
    for (const auto& body : bodies) {
        // A new record for each body, since the first one would otherwise clear the answer and
        // leave the others nothing to prove.
        const auto info = WithKnownUpdate();
        Rig().Route("/api/v1/update", RigAnswer::Text(200, body));
        info->RequestPivoVersionInfo(Url());
        EXPECT_FALSE(info->HasUpdate()) << body;
        EXPECT_EQ(info->GetLatestVersion(), "") << body;
        EXPECT_EQ(info->GetDownloadUrl(), "") << body;
        EXPECT_EQ(info->GetFileMd5(), "") << body;
        EXPECT_FALSE(info->LastCheckFailed()) << body;
    }
}

TEST_F(VersionInfoTest, UnusableAnswersKeepTheLastOneAndSayWhy) {
    struct Case {
        std::string name;
        RigAnswer answer;
        std::string logged;
    };
    RigAnswer garbage;
    // 10 * 1024 * 1024 is 10,485,760 bytes; the check must fail with response code 0 instead of
    // treating them as a reply.
    garbage.garbageBytes = 10 * 1024 * 1024;
    // Each row names the log text that must explain the refusal. The nested one is 200,000 opening
    // and 200,000 closing brackets, hence the 400000 bytes, and is refused for going past 512
    // levels.
    const Case cases[] = {
        {"status 500", RigAnswer::Text(500, "overloaded"),
         "http get request id failed, response :  500, message: overloaded"},
        {"null", RigAnswer::Text(200, "null"), "http response not json： null"},
        {"not JSON", RigAnswer::Text(200, "<html>"), "http response not json： <html>"},
        {"nested 200,000 deep",
         RigAnswer::Text(200, std::string(200000, '[') + std::string(200000, ']')),
         "(400000 bytes) (nested deeper than 512 levels)"},
        {"10 MB of garbage", garbage, "http get request id failed, response :  0, message: "},
        {"digest that is no digest",
         RigAnswer::Text(200, R"({"hasUpdate":true,"targetVersionCode":"2","downloadUrl":"u",)"
                              R"("fileMd5":"../../x"})"),
         "update answer without usable texts"},
        {"version that is a number",
         RigAnswer::Text(200, R"({"hasUpdate":true,"targetVersionCode":2,"downloadUrl":"u",)"
                              R"("fileMd5":"0123456789abcdef0123456789abcdef"})"),
         "update answer without usable texts"},
    };
    for (const auto& item : cases) {
        const auto info = WithKnownUpdate();
        Rig().Route("/api/v1/update", item.answer);
        // Created after the first request, so the expected line comes from the reply under test.
        LogCapture log;
        info->RequestPivoVersionInfo(Url());
        EXPECT_TRUE(info->HasUpdate()) << item.name;
        EXPECT_EQ(info->GetLatestVersion(), "2.0.0.1") << item.name;
        EXPECT_EQ(info->GetFileMd5(), kMd5) << item.name;
        EXPECT_TRUE(info->LastCheckFailed()) << item.name;
        EXPECT_TRUE(log.Has(2, item.logged)) << item.name;
        // The next usable answer clears the mark.
        Rig().Route("/api/v1/update", RigAnswer::Text(200, R"({"hasUpdate":false})"));
        info->RequestPivoVersionInfo(Url());
        EXPECT_FALSE(info->LastCheckFailed()) << item.name;
    }
}

TEST_F(VersionInfoTest, AServerWithAWrongCertificateIsNotBelieved) {
    const auto info = WithKnownUpdate();
    // WithKnownUpdate has already sent a request, which must be forgotten before the rig can be
    // expected to have none.
    Rig().ClearRequests();
    for (const auto& url :
         {Rig().UntrustedUrl("/api/v1/update"), Rig().WrongNameUrl("/api/v1/update")})
        info->RequestPivoVersionInfo(url);
    // Empty means that the connection ended before the request was sent, so neither server
    // received the parameters.
    EXPECT_TRUE(Rig().Requests().empty());
    EXPECT_EQ(info->GetLatestVersion(), "2.0.0.1");
    EXPECT_TRUE(info->LastCheckFailed());
}

TEST_F(VersionInfoTest, AnUnreachableServerIsAFailedCheck) {
    VersionInfo info(kAppKey, "1.0.0.3");
    // A record that has not asked yet must not look like one whose check failed.
    EXPECT_FALSE(info.LastCheckFailed()) << "nothing was asked yet";
    info.RequestPivoVersionInfo("https://127.0.0.1:1/api/v1/update");  // nothing listens
    EXPECT_TRUE(info.LastCheckFailed());
    EXPECT_FALSE(info.HasUpdate());
}

// The settings hold only host and key; the scheme and the path are added, and a port given with
// the host is kept.
TEST(UpdateServer, SettingsGiveTheVersionEndpoint) {
    Vorn::MemoryConfiguration configuration;
    configuration.SetString("UPDATE.HOST", "updates.example.invalid:8443");
    configuration.SetString("UPDATE.APPKEY", kAppKey);
    const auto server = libs::upgrade::UpdateServer::FromConfiguration(configuration);
    EXPECT_EQ(server.VersionUrl(), "https://updates.example.invalid:8443/api/v1/update");
    EXPECT_EQ(server.appKey, kAppKey);
}

}  // namespace
