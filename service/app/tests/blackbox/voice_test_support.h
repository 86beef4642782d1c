#pragma once

#include <set>
#include <string>

#include "service_rig.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/update_server/update_server_rig.h"

namespace vellix {
namespace testing {

// The speech service's HTTPS routes the voice fetches a request id from and posts dialogue
// records to.
constexpr const char* kRequestIdPath = "/tavik-orv-speech-server/voice/v1/requestId";
constexpr const char* kFeedbackPath = "/tavik-orv-speech-server/voice/v1/back";
// The replies of a skill that did what it was asked.
inline const std::set<std::string> kAgreements{"好的", "知道", "收到"};

// Points the service at the test's speech service: its broker, and its HTTPS rig (trusted through
// the rig's CA), which hands out request id 321 and takes every dialogue record.
inline void UseSpeechRigs(ServiceRig& rig, Vorn::Testing::MosquittoBroker& broker,
                          Vorn::Testing::UpdateServerRig& https) {
    rig.AddSetting("HOLV", "HOST", broker.Host());
    rig.AddSetting("HOLV", "APPID", "00000000000000000000000000000009");
    rig.AddSetting("VOICE", "HOST", https.HttpsHost());
    rig.AddSetting("VOICE", "FEEDBACKURL", https.HttpsUrl(kFeedbackPath));
    rig.AddSetting("HTTP", "CAFILE", https.CaFile());
    https.Route(kRequestIdPath,
                Vorn::Testing::RigAnswer::Text(200, R"({"data":{"requestId":321}})"));
    https.Route(kFeedbackPath, Vorn::Testing::RigAnswer::Text(200, R"({"code":0})"));
}

}  // namespace testing
}  // namespace vellix
