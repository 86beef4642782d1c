/*
 * Posts a dialogue's JSON record over HTTP and tells by the result whether the server accepted it.
 * The call blocks its caller, within a connect and a transfer timeout; no answer, a status other
 * than 200 and a standard exception are each logged and give false.
 */
#include "libs/voice/tts/tts_engine.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace libs {
namespace voice {
namespace tts {

bool PostDialogueRecord(const std::string& url, const std::string& body) {
    constexpr long kTimeoutMs = 2000;
    constexpr int kOk = 200;
    constexpr const char* kLogName = "libs::voice::tts::PostDialogueRecord";
    try {
        Quenby::CHttpRequestParam request(url);
        request.SetHeadParam("Content-Type", "application/json");
        request.SetConnectTimeout(kTimeoutMs);
        request.SetTransferTimeout(kTimeoutMs);
        Quenby::CHttpResponseParam response;
        // The body ends at its first NUL byte; without one, find gives npos and substr keeps the
        // whole text.
        if (!Quenby::HttpPost(request, body.substr(0, body.find('\0')), response)) {
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "no answer from " << url;
            return false;
        }
        if (response.GetResponseCode() != kOk) {
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
                << url << " answered " << response.GetResponseCode();
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "posting to " << url << ": " << error.what();
    }
    return false;
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
