// The reply's stream over RtAudio's PulseAudio interface.
#include "audio_output.h"

#include <rtaudio/RtAudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pulse_sink.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr int kContinue = 0;
constexpr int kAbort = 2;

// How far the stream may ask ahead of the clock: more than any sound server buffers.
constexpr std::uint64_t kMaxFramesAhead = 10 * AudioOutput::kSampleRate;

// How long the server may take to complete a connection's greeting before a stream is opened on
// it: the audio library's device probe waits for the server without a bound of its own (30 s
// for each request).
constexpr std::chrono::seconds kServerAnswerLimit{5};

// The audio library's own errors show up as a stream that is not open or not running.
void IgnoreAudioError(RtAudioError::Type /*type*/, const std::string& /*text*/) {}

// Where the client library finds the user's server: the first of PULSE_SERVER, else the socket
// in the user's runtime folder.
std::string ServerAddress() {
    if (const char* list = std::getenv("PULSE_SERVER")) {
        std::string servers = list;
        const std::size_t start = servers.find_first_not_of(" \t");
        if (start != std::string::npos) {
            return servers.substr(start, servers.find_first_of(" \t", start) - start);
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder =
        runtime != nullptr && *runtime != '\0' ? runtime : "/run/user/" + std::to_string(getuid());
    return "unix:" + folder + "/pulse/native";
}

// The server's address, with the identity of its socket file for a local one: a server started
// anew at the same address (the same user logging in again) binds a new socket file, and a
// stream kept open on the old server would write into nothing.
std::string ServerIdentity() {
    const std::string address = ServerAddress();
    constexpr char kUnix[] = "unix:";
    struct stat status {};
    if (address.rfind(kUnix, 0) != 0 || stat(address.c_str() + sizeof kUnix - 1, &status) != 0) {
        return address;
    }
    return address + " " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

}  // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() = default;

int AudioOutput::OnOutput(void* output, void* /*input*/, unsigned int frames, double /*streamTime*/,
                          unsigned int /*status*/, void* self) {
    const bool go =
        static_cast<AudioOutput*>(self)->Fill(static_cast<std::int16_t*>(output), frames);
    return go ? kContinue : kAbort;
}

bool AudioOutput::Fill(std::int16_t* samples, unsigned int frames) {
    if (RunsAhead(frames)) {
        // The audio library keeps asking when its writes fail, so a lost server would keep its
        // thread busy until a stop; the stream is given up instead and opened anew by Play.
        lost_ = true;
        gaveUp_ = true;
        return false;
    }
    queue_.Fill(samples, frames);
    return true;
}

bool AudioOutput::RunsAhead(unsigned int frames) {
    std::lock_guard<std::mutex> lock(clockMutex_);
    framesGiven_ += frames;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - outputStart_);
    const auto framesHeard = static_cast<std::uint64_t>(elapsed.count()) * kSampleRate / 1000000;
    return framesGiven_ > framesHeard + kMaxFramesAhead;
}

std::string AudioOutput::Open() {
    // The audio library's device probe waits for the server without a bound: a server that takes
    // the connection and never answers is found out here first, within a bound.
    PulseSink greeting(kServerAnswerLimit);
    if (!greeting.Connect()) {
        return "the sound server " + ServerAddress() + " did not answer: " + greeting.Error();
    }
    if (!audio_) {
        // PulseAudio's interface by name: left to choose, the library takes another interface
        // when the server cannot be reached, and this object would keep it for good.
        audio_ = std::make_unique<RtAudio>(RtAudio::LINUX_PULSE);
    }
    if (audio_->getDeviceCount() == 0) {
        return "no sound output device";
    }
    RtAudio::StreamParameters output;
    output.deviceId = audio_->getDefaultOutputDevice();
    output.nChannels = 1;
    output.firstChannel = 0;
    unsigned int frames = kFramesPerBuffer;
    audio_->openStream(&output, nullptr, RTAUDIO_SINT16, kSampleRate, &frames,
                       &AudioOutput::OnOutput, this, nullptr, &IgnoreAudioError);
    return audio_->isStreamOpen() ? std::string() : "the sound output did not open";
}

std::string AudioOutput::MakeReady() {
    const std::string server = ServerIdentity();
    const bool lost = lost_.exchange(false);
    if (audio_ && audio_->isStreamOpen() && (lost || server != server_)) {
        audio_->closeStream();
    }
    if (audio_ && audio_->isStreamOpen()) {
        return {};
    }
    const std::string problem = Open();
    if (problem.empty()) {
        server_ = server;
    }
    return problem;
}

void AudioOutput::Start() {
    {
        std::lock_guard<std::mutex> lock(clockMutex_);
        outputStart_ = std::chrono::steady_clock::now();
        framesGiven_ = 0;
    }
    audio_->startStream();
}

AudioOutput::Played AudioOutput::Play(bool fresh, const std::string& pcm) {
    const std::string mended =
        gaveUp_.exchange(false) ? "the sound output had stopped taking audio; " : "";
    try {
        const std::string problem = MakeReady();
        if (!problem.empty()) {
            return {false, mended + problem};
        }
        if (fresh) {
            if (audio_->isStreamRunning()) {
                audio_->abortStream();  // the last reply is cut off
            }
            queue_.Clear();
        }
        if (!queue_.Append(pcm.data(), pcm.size())) {
            return {false, mended + "the reply's audio is too long"};
        }
        if (!pcm.empty() && !audio_->isStreamRunning()) {
            Start();
            if (!audio_->isStreamRunning()) {
                return {false, mended + "the sound output did not start"};
            }
        }
        return {true, mended.empty() ? std::string() : mended + "it was opened again"};
    } catch (const std::exception& error) {
        // The audio library throws where no error callback is installed yet (opening).
        return {false, mended + "cannot play on the sound output: " + error.what()};
    }
}

void AudioOutput::Stop() {
    queue_.Clear();
    try {
        if (audio_ && audio_->isStreamRunning()) {
            // Abort, not stop: what the server still holds of the reply is dropped instead of
            // waited for. The stream stays open for the next reply.
            audio_->abortStream();
        }
    } catch (const std::exception&) {
        // A stream that cannot be stopped is opened anew by the next Play.
        lost_ = true;
    }
}

}  // namespace Audio
}  // namespace Vorn
