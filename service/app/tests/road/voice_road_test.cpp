// Real mSBC frames from the pen simulator's voice reports reach the fake speech service as the
// recognition messages of each utterance, and audio right after an end marker is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "libs/voice/speech/decoder_sbc.h"
#include "voice_road_rig.h"
#include "vorn/speech_service/msbc_frames.h"
#include "vorn/string/base64_encrypt.h"
#include "vorn/test_support/eventually.h"

namespace app {
namespace testing {
namespace {

using pen_simulator::Dongle;
using Vorn::Testing::Eventually;

constexpr std::int64_t kSecond = 1000000000;

// "<type> <index> <id> <voice>" of one message.
std::string Describe(const Vorn::Testing::SpeechMessage& message) {
    const auto data = nlohmann::json::parse(message.text).at("data");
    return std::to_string(data.at("type").get<int>()) + " " +
           std::to_string(data.at("dialogueIndex").get<unsigned>()) + " " +
           std::to_string(data.at("id").get<int>()) + " " + data.at("voice").get<std::string>();
}

// What the speech service should receive for these frames: each one cut to the 55 bytes the pen
// sends, decoded in order by a fresh decoder, in Base64.
std::vector<std::string> ExpectedVoice(const std::vector<std::vector<std::uint8_t>>& frames) {
    const auto decoder = libs::voice::speech::DecoderSBC::Create();
    std::vector<std::string> voice;
    for (const auto& frame : frames) {
        EXPECT_TRUE(decoder->Decode(frame.data(), 55));
        const auto pcm = decoder->GetPcm();
        voice.push_back(Vorn::Base64Encrypt(pcm.first, static_cast<int>(pcm.second)).GetString());
    }
    return voice;
}

TEST(VoiceRoad, CapturesBecomeTheirMessageSequenceAndAudioAfterAnEndIsDropped) {
    std::atomic<std::int64_t> clock{10 * kSecond};
    VoiceRoadRig rig([&clock] { return clock.load(); });
    rig.AnswerRequestId(R"({"code":0,"data":{"requestId":101}})");
    ASSERT_TRUE(rig.Start());
    auto& sim = rig.Road().Simulator();
    const auto frames = Vorn::Testing::MakeMsbcFrames(4);
    const auto voice = ExpectedVoice(frames);

    clock = 20 * kSecond;
    for (int i = 0; i < 3; ++i) {
        sim.SendVoice(Dongle::External, frames[i]);
    }
    sim.SendVoiceEnd(Dongle::External);
    ASSERT_TRUE(rig.Service().WaitForMessages(5));
    std::vector<std::string> expected{"1 1 101 ", "2 2 101 " + voice[0], "2 3 101 " + voice[1],
                                      "2 4 101 " + voice[2], "3 5 101 "};
    const auto requests = rig.Https().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "deviceId=&schoolCode=");

    // Half a second after the end marker the pen's audio is the old utterance's tail: dropped.
    // A second after it, a new utterance begins.
    rig.AnswerRequestId(R"({"code":0,"data":{"requestId":102}})");
    clock = 20 * kSecond + kSecond / 2;
    sim.SendVoice(Dongle::External, frames[3]);
    ASSERT_TRUE(Eventually([&] { return rig.Delivered() == 5; }));
    clock = 21 * kSecond;
    sim.SendVoice(Dongle::External, frames[0]);
    sim.SendVoiceEnd(Dongle::External);
    ASSERT_TRUE(rig.Service().WaitForMessages(8));
    // The decoder keeps its state across utterances: frame 0 follows frame 2 for it.
    const auto continued = ExpectedVoice({frames[0], frames[1], frames[2], frames[0]});
    expected.insert(expected.end(), {"1 1 102 ", "2 2 102 " + continued[3], "3 3 102 "});
    std::vector<std::string> sent;
    for (const auto& message : rig.Service().Messages()) {
        sent.push_back(Describe(message));
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(rig.Https().Requests().size(), 2u);
}

TEST(VoiceRoad, ShortAndBrokenVoiceReportsSendNothing) {
    VoiceRoadRig rig;
    rig.AnswerRequestId(R"({"data":{"requestId":7}})");
    ASSERT_TRUE(rig.Start());
    auto& sim = rig.Road().Simulator();
    // Reports cut short: too short for 55 audio bytes, and too short for a frame header.
    auto report =
        pen_simulator::PenSimulator::MakeReport(0x21, 0x00, std::vector<std::uint8_t>(57, 0xAD));
    report.resize(30);
    sim.SendReport(Dongle::External, report);
    report.resize(4);
    sim.SendReport(Dongle::External, report);
    sim.SendVoiceEnd(Dongle::External);  // the sync point: only this reaches the engine
    ASSERT_TRUE(rig.Service().WaitForMessages(2));
    EXPECT_EQ(rig.Delivered(), 1);
}

}  // namespace
}  // namespace testing
}  // namespace app
