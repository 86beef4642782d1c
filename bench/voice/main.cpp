// Voice road figures:
//   decode:  mSBC frames decoded per second, as a multiple of real time (a frame is 7.5 ms)
//   report:  a voice report sent to the stand-in hidapi -> its audio message at the fake speech
//            service's subscriber, p50 and p99: over every frame, and over the frames sent
//            once the utterance's start message was out (the frames before it wait in the queue
//            while the worker fetches the request id over HTTPS)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "libs/voice/speech/decoder_sbc.h"
#include "voice_road_rig.h"
#include "vorn/speech_service/msbc_frames.h"

namespace {

using Clock = std::chrono::steady_clock;
using pen_simulator::Dongle;

constexpr double kFrameMs = 7.5;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void Report(const char* name, std::vector<double> millis) {
    if (millis.empty()) {
        std::printf("%-14s no samples\n", name);
        return;
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) {
        return millis[static_cast<std::size_t>(q * static_cast<double>(millis.size() - 1))];
    };
    std::printf("%-14s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms\n", name, millis.size(), at(0.5),
                at(0.99), millis.back());
}

void BenchDecode() {
    const auto frames = Vorn::Testing::MakeMsbcFrames(400);
    const auto decoder = libs::voice::speech::DecoderSBC::Create();
    constexpr int kRounds = 100;
    const auto start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& frame : frames) {
            decoder->Decode(frame.data(), 55);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double audioSeconds = kRounds * frames.size() * kFrameMs / 1000.0;
    std::printf("decode         %.0f frames in %.3f s: %.0f x real time\n",
                static_cast<double>(kRounds * frames.size()), seconds, audioSeconds / seconds);
}

int BenchReports(int utterances, int framesPerUtterance) {
    app::testing::VoiceRoadRig rig;
    rig.AnswerRequestId(R"({"code":0,"data":{"requestId":1}})");
    if (!rig.Start()) {
        std::fprintf(stderr, "the voice road did not start\n");
        return 1;
    }
    // The engine takes no audio in its queue's first second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto& sim = rig.Road().Simulator();
    const auto frames = Vorn::Testing::MakeMsbcFrames(framesPerUtterance);
    std::vector<double> all;
    std::vector<double> afterStart;
    std::size_t expected = 0;
    for (int u = 0; u < utterances; ++u) {
        rig.Service().Clear();
        std::vector<std::int64_t> sentAt;
        auto next = Clock::now();
        for (const auto& frame : frames) {
            std::this_thread::sleep_until(next);
            sentAt.push_back(NowNs());
            sim.SendVoice(Dongle::External, frame);
            next += std::chrono::microseconds(7500);
        }
        sim.SendVoiceEnd(Dongle::External);
        expected = frames.size() + 2;
        if (!rig.Service().WaitForMessages(expected, std::chrono::seconds(30))) {
            std::fprintf(stderr, "utterance %d: not every message arrived\n", u);
            return 1;
        }
        const auto messages = rig.Service().Messages();
        const std::int64_t startOut = messages.front().receivedAtNs;
        for (const auto& message : messages) {
            const auto data = nlohmann::json::parse(message.text).at("data");
            if (data.at("type") != 2) {
                continue;
            }
            const auto k = data.at("dialogueIndex").get<std::size_t>() - 2;
            const double ms = static_cast<double>(message.receivedAtNs - sentAt.at(k)) / 1e6;
            all.push_back(ms);
            if (sentAt.at(k) > startOut) {
                afterStart.push_back(ms);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the drop second
    }
    Report("report (all)", all);
    Report("after start", afterStart);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int utterances = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--utterances") == 0) {
            utterances = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    BenchDecode();
    return BenchReports(utterances, 400);
}
