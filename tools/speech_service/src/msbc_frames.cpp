/*
 * Encodes a 440 Hz sine wave, sampled at 16 kHz, into a list of mSBC frames with libsbc. Each
 * block of 120 samples (240 bytes, 7.5 ms) must be consumed whole and give exactly 57 bytes, or
 * the codec is released and an exception thrown.
 */
#include "vorn/speech_service/msbc_frames.h"

#include <sbc/sbc.h>

#include <cmath>
#include <stdexcept>

namespace Vorn::Testing {

std::vector<std::vector<std::uint8_t>> MakeMsbcFrames(int count) {
    constexpr int kSamplesPerFrame = 120;
    constexpr double kRate = 16000.0;
    constexpr double kTone = 440.0;
    sbc_t codec;
    if (sbc_init_msbc(&codec, 0) != 0) {
        throw std::runtime_error("no mSBC encoder");
    }
    std::vector<std::vector<std::uint8_t>> frames;
    // Runs on across frames: a frame holds 3.3 periods of the tone, so restarting at 0 would break
    // the wave at each boundary.
    int sample = 0;
    for (int n = 0; n < count; ++n) {
        std::int16_t pcm[kSamplesPerFrame];
        for (auto& value : pcm) {
            value = static_cast<std::int16_t>(
                8000.0 * std::sin(2.0 * M_PI * kTone * static_cast<double>(sample++) / kRate));
        }
        std::vector<std::uint8_t> frame(57);
        ssize_t written = 0;
        const ssize_t used =
            sbc_encode(&codec, pcm, sizeof pcm, frame.data(), frame.size(), &written);
        if (used != static_cast<ssize_t>(sizeof pcm) || written != 57) {
            sbc_finish(&codec);
            throw std::runtime_error("the mSBC encoder made no frame");
        }
        frames.push_back(std::move(frame));
    }
    sbc_finish(&codec);
    return frames;
}

}  // namespace Vorn::Testing
