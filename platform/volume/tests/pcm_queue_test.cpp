#include "pcm_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Samples 1, 2, 3, ... as little-endian PCM bytes.
std::string Ramp(std::size_t samples, int first = 1) {
    std::string pcm;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::uint16_t>(first + static_cast<int>(i));
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>(sample >> 8));
    }
    return pcm;
}

std::vector<std::int16_t> Fill(Vorn::Audio::PcmQueue& queue, std::size_t frames) {
    std::vector<std::int16_t> samples(frames, -1);
    queue.Fill(samples.data(), frames);
    return samples;
}

TEST(PcmQueue, PlaysAppendedPcmInOrderThenSilence) {
    Vorn::Audio::PcmQueue queue;
    // Asked before anything came (a stream opens before the reply's first piece): silence.
    EXPECT_EQ(Fill(queue, 4), std::vector<std::int16_t>(4, 0));
    // 4000 bytes: one whole buffer of 1600 frames and 400 frames of the next.
    const std::string first = Ramp(1000);
    const std::string second = Ramp(1000, 1001);
    ASSERT_TRUE(queue.Append(first.data(), first.size()));
    ASSERT_TRUE(queue.Append(second.data(), second.size()));
    const auto buffer1 = Fill(queue, 1600);
    const auto buffer2 = Fill(queue, 1600);
    for (std::size_t i = 0; i < buffer1.size(); ++i) {
        ASSERT_EQ(buffer1[i], static_cast<std::int16_t>(i + 1)) << i;
    }
    for (std::size_t i = 0; i < buffer2.size(); ++i) {
        ASSERT_EQ(buffer2[i], i < 400 ? static_cast<std::int16_t>(1601 + i) : 0) << i;
    }
    EXPECT_EQ(Fill(queue, 3), (std::vector<std::int16_t>{0, 0, 0}));

    // A negative sample and an odd byte at the end (its missing half is silence).
    const std::string tail = {'\xFE', '\xFF', '\x34'};
    ASSERT_TRUE(queue.Append(tail.data(), tail.size()));
    EXPECT_EQ(Fill(queue, 3), (std::vector<std::int16_t>{-2, 0x34, 0}));

    ASSERT_TRUE(queue.Append(first.data(), first.size()));
    queue.Clear();
    EXPECT_EQ(Fill(queue, 2), (std::vector<std::int16_t>{0, 0}));
}

// What is played makes room: a queue taken as fast as it is filled never reaches its bound, and
// one that is not taken refuses what would take it past the bound, whole.
TEST(PcmQueue, KeepsToItsBound) {
    Vorn::Audio::PcmQueue queue;
    const std::string piece(64 * 1024, '\x01');
    std::vector<std::int16_t> samples(piece.size() / 2);
    for (std::size_t i = 0; i < 4 * Vorn::Audio::PcmQueue::kLargestQueue / piece.size(); ++i) {
        ASSERT_TRUE(queue.Append(piece.data(), piece.size())) << i;
        queue.Fill(samples.data(), samples.size());
    }
    while (queue.Append(piece.data(), piece.size())) {
    }
    // What it holds, as the stream takes it: samples of the pieces, then silence.
    std::size_t held = 0;
    for (bool more = true; more;) {
        queue.Fill(samples.data(), samples.size());
        const auto silence = std::find(samples.begin(), samples.end(), 0);
        held += 2 * static_cast<std::size_t>(silence - samples.begin());
        more = silence == samples.end();
    }
    EXPECT_LE(held, Vorn::Audio::PcmQueue::kLargestQueue);
    EXPECT_GT(held + piece.size(), Vorn::Audio::PcmQueue::kLargestQueue);
}

}  // namespace
