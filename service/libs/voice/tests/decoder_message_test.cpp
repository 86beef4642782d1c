// The mSBC decoder on real frames, and the recognition messages built from its output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "libs/voice/speech/decoder_sbc.h"
#include "speech/recognize_state.h"
#include "vorn/speech_service/msbc_frames.h"

namespace libs::voice::speech {
namespace {

// Each frame is handed over with a length of 55, whatever the size of its buffer.
TEST(DecoderSBC, DecodesTheFiftyFiveBytesThePenSendsAndRefusesABadHeader) {
    const auto decoder = DecoderSBC::Create();
    ASSERT_NE(decoder, nullptr);
    const auto frames = Vorn::Testing::MakeMsbcFrames(4);
    for (const auto& frame : frames) {
        ASSERT_TRUE(decoder->Decode(frame.data(), 55));
        EXPECT_EQ(decoder->GetPcm().second, DecoderSBC::kPcmSize);
    }
    // A frame of the tone is not silence.
    const auto pcm = decoder->GetPcm();
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.first);
    // An mSBC frame carries 15 blocks of 8 subbands, which makes 120 samples; one of them above
    // 1000 is enough to tell the tone from silence.
    EXPECT_TRUE(std::any_of(samples, samples + 120, [](std::int16_t s) { return s > 1000; }));

    // The header is spoilt in a copy, since frames[0] is used again below for the zero-length
    // case.
    auto bad = frames[0];
    bad[0] = 0x9C;  // not the mSBC sync byte
    EXPECT_FALSE(decoder->Decode(bad.data(), 55));
    // After a refused frame the output size is 0, so the previous frame's samples cannot be taken
    // for new ones.
    EXPECT_EQ(decoder->GetPcm().second, 0u);
    EXPECT_FALSE(decoder->Decode(frames[0].data(), 0));
    EXPECT_TRUE(decoder->Decode(frames[1].data(), 55));  // and it goes on after a bad one
}

// The start message is compared as whole text, with its keys in alphabetical order and no spaces,
// so a changed key order fails here as well.
TEST(RecognitionMessage, HasTheMembersOfEachMessage) {
    RecognizeStart start({}, 42, "0123456789abcdef0123456789abcdef");
    start.SetDialogueIndex(1);
    EXPECT_EQ(BuildRecognitionMessage(start, nullptr, 0),
              R"({"data":{"curDialogueUid":"0123456789abcdef0123456789abcdef","dialogueIndex":1,)"
              R"("id":42,"nlp":0,"type":1,"voice":""},"messageType":1,"options":{"codec":"PCM",)"
              R"("deviceId":"","deviceTypeId":"","engine":"ZH","noIntermediateAsr":false,)"
              R"("voiceTrigger":""}})");

    RecognizeProcess audio({}, -7, "u");
    audio.SetDialogueIndex(4);
    // 240 bytes make 240 / 3 * 4 = 320 Base64 characters without padding. The first three bytes,
    // FB FF 00, split into the values 62, 63, 60 and 0, which read "+/8A"; this pins the standard
    // alphabet rather than the URL-safe one.
    const std::uint8_t pcm[240] = {0xFB, 0xFF};
    const auto json = nlohmann::json::parse(BuildRecognitionMessage(audio, pcm, sizeof pcm));
    EXPECT_EQ(json["data"]["type"], 2);
    EXPECT_EQ(json["data"]["id"], -7);
    EXPECT_EQ(json["data"]["dialogueIndex"], 4u);
    const std::string voice = json["data"]["voice"];
    EXPECT_EQ(voice.size(), 320u);
    EXPECT_EQ(voice.substr(0, 4), "+/8A");
    EXPECT_EQ(RecognizeEnd({}, 1, "").GetType(), 3);
}

TEST(RecognizeState, WithoutAConnectorSendsNothingAndKeepsItsIndex) {
    RecognizeProcess state({}, 1, "u");
    state.SetDialogueIndex(3);
    // A Run that could not send must leave the index at the 3 set above.
    EXPECT_FALSE(state.Run(nullptr, 0));
    EXPECT_EQ(state.DialogueIndex(), 3u);
}

}  // namespace
}  // namespace libs::voice::speech
