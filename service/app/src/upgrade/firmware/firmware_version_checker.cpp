/*
 * Turns a pen's version parameter into one HTTP GET to the update server and the reply into a
 * result object. Check creates the result and Ask sends the request, while ReadAnswer validates
 * the JSON before it writes any update field. A false return travels back up and becomes
 * checkFailed, so callers get a result object and not an error.
 */
#include "upgrade/firmware/firmware_version_checker.h"

#include <nlohmann/json.hpp>

#include "libs/common/json_text/json_nesting.h"
#include "libs/upgrade/update_answer.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace app::upgrade::firmware {
namespace {

constexpr const char* kLogName = "app::upgrade::firmware::FirmwareVersionChecker::Check";
// Limits only the connection phase; the rest of the transfer has its own limit.
constexpr long kConnectTimeoutMs = 2000;

// Fills the result from an answer; false, with the result left as it was, when the answer is not
// one the check understands.
bool ReadAnswer(const nlohmann::json& answer, FirmwareVersionChecker& result) {
    if (!answer.is_object())
        return false;
    const auto hasUpdate = answer.find("hasUpdate");
    if (hasUpdate == answer.end() || !hasUpdate->is_boolean())
        return false;
    // "No update" is a valid answer: it returns true and leaves the defaults, so hasUpdate and
    // checkFailed both end up false.
    if (!hasUpdate->get<bool>())
        return true;
    // The texts are read before the first assignment, so a malformed offer cannot leave hasUpdate
    // set without its URL or MD5.
    const auto texts = libs::upgrade::ReadUpdateTexts(answer);
    if (!texts)
        return false;
    result.hasUpdate = true;
    result.targetVersionCode = texts->targetVersionCode;
    result.downloadUrl = texts->downloadUrl;
    result.fileMd5 = texts->fileMd5;
    return true;
}

}  // namespace

std::shared_ptr<FirmwareVersionChecker> FirmwareVersionChecker::Check(
    const std::shared_ptr<FirmwareVersionParameter>& parameter) {
    auto result = std::make_shared<FirmwareVersionChecker>();
    if (!parameter) {
        result->checkFailed = true;
        return result;
    }
    // Set before the request, so that a failed check still carries the pen's version.
    result->version = parameter->version;
    result->checkFailed = !Ask(*parameter, *result);
    return result;
}

bool FirmwareVersionChecker::Ask(const FirmwareVersionParameter& parameter,
                                 FirmwareVersionChecker& result) {
    Quenby::CHttpRequestParam request(parameter.GetUrl());
    request.SetConnectTimeout(kConnectTimeoutMs);
    request.SetUrlParam("appKey", parameter.GetAppKey());
    request.SetUrlParam("versionCode", parameter.version);
    request.SetUrlParam("deviceMac", parameter.mac);
    request.SetUrlParam("platform", parameter.GetPlatform());
    request.SetUrlParam("resourceTag", parameter.GetResourceTag());
    Quenby::CHttpResponseParam response;
    if (!Quenby::HttpGet(request, response)) {
        VORN_HOOK_LOG(kLogName, 2) << "HttpGet failed.";
        return false;
    }
    if (response.GetResponseCode() != 200) {
        VORN_HOOK_LOG(kLogName, 2) << "Response code : " << response.GetResponseCode();
        return false;
    }
    std::string problem;
    const auto answer = libs::common::json_text::ParseOutsideJson(response.GetBody(), problem);
    // A body that does not parse comes back as a discarded value, which is not an object, so
    // ReadAnswer rejects it without a separate test.
    if (!ReadAnswer(answer, result)) {
        VORN_HOOK_LOG(kLogName, 2)
            << "json is illegal. "
            << (answer.is_discarded()
                    ? libs::upgrade::ForLog(response.GetBody()) + " (" + problem + ")"
                    : libs::upgrade::DumpForLog(answer));
        return false;
    }
    return true;
}

}  // namespace app::upgrade::firmware
