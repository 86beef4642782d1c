/*
 * Asks an update server whether a newer version exists and keeps the last usable answer.
 * RequestPivoVersionInfo does the network call and the parsing without the lock and takes mutex_
 * only to store the outcome, so the getters do not wait for the network. A failed check leaves the
 * earlier answer in place and only sets the failure mark.
 */
#include "libs/upgrade/version_info.h"

#include "libs/common/json_text/json_nesting.h"
#include "libs/upgrade/update_answer.h"
#include "libs/upgrade/update_server.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"
#include "vorn/system/environment.h"
#include "vorn/system/version.h"

namespace libs::upgrade {
namespace {

constexpr const char* kLogName = "libs::upgrade::VersionInfo";
constexpr long kConnectTimeoutMs = 1000;

}  // namespace

VersionInfo::VersionInfo(std::string appKey)
    : VersionInfo(std::move(appKey), Vorn::Environment::GetApplicationProductVersion().ToString()) {
}

VersionInfo::VersionInfo(std::string appKey, std::string localVersion)
    : appKey_(std::move(appKey)), localVersion_(std::move(localVersion)) {}

void VersionInfo::RequestPivoVersionInfo(const std::string& url) {
    std::optional<Answer> answer = FetchAnswer(url);
    std::lock_guard<std::mutex> lock(mutex_);
    lastCheckFailed_ = !answer.has_value();
    if (answer) {
        answer_ = std::move(*answer);
    }
}

// An empty optional means the reply was unusable and the stored answer stays. An Answer with
// hasUpdate false is a usable reply and overwrites the stored one.
std::optional<VersionInfo::Answer> VersionInfo::FetchAnswer(const std::string& url) const {
    Quenby::CHttpRequestParam request(url);
    request.SetConnectTimeout(kConnectTimeoutMs);
    request.SetUrlParam("appKey", appKey_);
    request.SetUrlParam("versionCode", localVersion_);
    request.SetUrlParam("deviceMac", GetDeviceMac());
    request.SetUrlParam("platform", "windows_app");
    Quenby::CHttpResponseParam response;
    if (!Quenby::HttpGet(request, response) || response.GetResponseCode() != 200) {
        VORN_HOOK_LOG(kLogName, 2)
            << "http get request id failed, response :  " << response.GetResponseCode()
            << ", message: " << ForLog(response.GetBody());
        return std::nullopt;
    }
    std::string problem;
    const auto value = libs::common::json_text::ParseOutsideJson(response.GetBody(), problem);
    // The text "null" is valid JSON but says nothing about an update, so it is refused together
    // with text that does not parse.
    if (value.is_null() || value.is_discarded()) {
        VORN_HOOK_LOG(kLogName, 2) << "http response not json： " << ForLog(response.GetBody())
                                   << (problem.empty() ? "" : " (" + problem + ")");
        return std::nullopt;
    }
    auto answer = ParsePivoVersion(value);
    if (!answer) {
        VORN_HOOK_LOG(kLogName, 2)
            << "update answer without usable texts, the last answer stays: " << DumpForLog(value);
    }
    return answer;
}

std::optional<VersionInfo::Answer> VersionInfo::ParsePivoVersion(const nlohmann::json& value) {
    VORN_HOOK_LOG("libs::upgrade::VersionInfo::ParsePivoVersion", 1)
        << "ParsePivoVersion: " << DumpForLog(value);
    Answer answer;
    // The order of the tests matters: operator[] on a const json value needs an object that has
    // the key. Only a real boolean counts, so the string "true" announces nothing.
    const bool announcesUpdate = value.is_object() && value.contains("hasUpdate") &&
                                 value["hasUpdate"].is_boolean() && value["hasUpdate"].get<bool>();
    if (!announcesUpdate)
        return answer;
    // Reached only when an update is announced. Unusable texts then give an empty optional, not an
    // answer with gaps, so the last good one survives.
    const auto texts = ReadUpdateTexts(value);
    if (!texts)
        return std::nullopt;
    answer.hasUpdate = true;
    answer.targetVersionCode = texts->targetVersionCode;
    answer.downloadUrl = texts->downloadUrl;
    answer.fileMd5 = texts->fileMd5;
    answer.name = texts->name;
    return answer;
}

std::string VersionInfo::GetLatestVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_.targetVersionCode;
}

std::string VersionInfo::GetDownloadUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_.downloadUrl;
}

std::string VersionInfo::GetFileMd5() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_.fileMd5;
}

bool VersionInfo::HasUpdate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_.hasUpdate;
}

// Copies all fields under one lock, so version, address and digest come from the same reply.
// Separate getter calls could straddle a new one.
VersionInfo::Answer VersionInfo::GetAnswer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
}

bool VersionInfo::LastCheckFailed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCheckFailed_;
}

}  // namespace libs::upgrade
