#include "tts/sound_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "libs/voice/tts/sound_server.h"
#include "libs/voice/tts/tts_player.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr const char* kLogName = "libs::voice::tts::SoundOutput";
constexpr int kContinue = 0;
constexpr int kAbort = 2;

// How far the stream may ask ahead of the clock: more than any sound server buffers.
constexpr std::uint64_t kMaxFramesAhead = 10 * TTSPlayer::kSampleRate;

// How long the server may take to complete a connection's greeting (it is asked nothing more)
// before a stream is opened on it: the audio library's probe waits for the server without a bound
// of its own (30 s for each request), and a reply would wait that long for a server that takes the
// connection and never answers. Whether it has an output, the audio library tells afterwards.
constexpr std::chrono::seconds kServerAnswerLimit{5};

// The server's address, with the identity of its socket file for a local one: a server started
// anew at the same address (the same user logging in again) binds a new socket file, and a
// stream kept open on the old server would write into nothing.
std::string ServerIdentity(const std::string& address) {
    constexpr char kUnix[] = "unix:";
    struct stat status {};
    if (address.rfind(kUnix, 0) != 0 || stat(address.c_str() + sizeof kUnix - 1, &status) != 0) {
        return address;
    }
    return address + " " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

}  // namespace

std::shared_ptr<SoundOutput> SoundOutput::Shared() {
    static const std::shared_ptr<SoundOutput> output =
        std::make_shared<SoundOutput>(Vorn::ResidentLibrary::BesideProgram(kAudioModuleName));
    return output;
}

SoundOutput::SoundOutput(std::string audioModulePath) : module_(std::move(audioModulePath)) {}
SoundOutput::~SoundOutput() = default;

int SoundOutput::OnOutput(void* output, unsigned int frames, void* self) {
    if (self == nullptr) {
        return kAbort;
    }
    const bool go =
        static_cast<SoundOutput*>(self)->Fill(static_cast<std::int16_t*>(output), frames);
    return go ? kContinue : kAbort;
}

bool SoundOutput::Fill(std::int16_t* samples, unsigned int frames) {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    if (RunsAhead(frames)) {
        // The audio library keeps asking when its writes fail, so a lost server would keep its
        // thread busy until a stop; the stream is given up instead and opened anew by Play.
        outputLost_ = true;
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the sound output stopped taking audio";
        return false;
    }
    if (source_ != nullptr) {
        source_->FillOutput(samples, frames);
    } else {
        std::memset(samples, 0, frames * sizeof *samples);
    }
    return true;
}

// Called with sourceMutex_ held.
bool SoundOutput::RunsAhead(unsigned int frames) {
    framesGiven_ += frames;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - outputStart_);
    const auto framesHeard =
        static_cast<std::uint64_t>(elapsed.count()) * TTSPlayer::kSampleRate / 1000000;
    return framesGiven_ > framesHeard + kMaxFramesAhead;
}

bool SoundOutput::IsSource(const TTSPlayer& player) {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    return source_ == &player;
}

std::unique_ptr<AudioStream> SoundOutput::MakeStream(std::string& error) {
    const auto make =
        reinterpret_cast<MakeAudioStreamFunction>(module_.Find(kMakeAudioStreamSymbol, error));
    if (make == nullptr) {
        return nullptr;
    }
    std::unique_ptr<AudioStream> stream(make());
    if (!stream) {
        error = "the audio module made no stream";
    }
    return stream;
}

// Called with audioMutex_ held.
bool SoundOutput::OpenStream(const Vorn::Audio::PulseServer& server, const std::string& identity) {
    if (!audio_) {
        std::string error;
        audio_ = MakeStream(error);
        if (!audio_) {
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "no sound output: " << error;
            return false;
        }
    }
    // The audio library's device probe waits for the server without a bound: a server that takes
    // the connection and never answers is found out here first, within a bound.
    if (!Vorn::Audio::SinkVolume::ServerAnswers(server, kServerAnswerLimit)) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "no sound output: the sound server " << server.address << " did not answer";
        return false;
    }
    // The audio library connects on this thread, for its device probes and for the stream, and
    // the threads it starts for the stream begin with this thread's ids: all with the user's, and
    // the threads keep them while the stream is open.
    if (server.user && server.user->uid != geteuid()) {
        userThreads_.emplace();
    }
    bool hasDevice = false;
    bool connected = false;
    try {
        connected = Vorn::Audio::ConnectAsServerUser(server, [&] {
            hasDevice = audio_->HasOutputDevice();
            if (hasDevice) {
                audio_->Open(TTSPlayer::kSampleRate, TTSPlayer::kFramesPerBuffer,
                             &SoundOutput::OnOutput, this);
            }
        });
    } catch (...) {
        // The library throws where it has no error callback yet (opening), having ended what it
        // had started for a stream that did not open.
        if (!audio_->IsOpen()) {
            userThreads_.reset();
        }
        throw;
    }
    if (!connected || !hasDevice || !audio_->IsOpen()) {
        userThreads_.reset();  // no stream, and none of its threads
    }
    if (!connected) {
        return false;
    }
    if (!hasDevice) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "no sound output device";
        return false;
    }
    if (!audio_->IsOpen()) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the sound output did not open";
        return false;
    }
    server_ = identity;
    return true;
}

bool SoundOutput::Play(TTSPlayer& player) {
    const std::optional<Vorn::Audio::PulseServer> session = UseSessionSoundServer();
    if (!session) {
        return false;
    }
    const std::string server = ServerIdentity(session->address);
    std::lock_guard<std::mutex> lock(audioMutex_);
    try {
        const bool lost = outputLost_.exchange(false);
        if (audio_ && audio_->IsOpen() && (lost || server != server_)) {
            audio_->Close();
            userThreads_.reset();  // the stream's threads have ended with it
        }
        if ((!audio_ || !audio_->IsOpen()) && !OpenStream(*session, server)) {
            return false;
        }
        if (audio_->IsRunning()) {
            if (IsSource(player)) {
                return true;
            }
            audio_->Abort();  // another player's reply is cut off
        }
        {
            std::lock_guard<std::mutex> sourceLock(sourceMutex_);
            source_ = &player;
            outputStart_ = std::chrono::steady_clock::now();
            framesGiven_ = 0;
        }
        audio_->Start();
        return audio_->IsRunning();
    } catch (const std::exception& error) {
        // The audio library throws where no error callback is installed yet (opening).
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "cannot play on the sound output: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot play on the sound output";
    }
    return false;
}

void SoundOutput::Stop(const TTSPlayer& player) {
    std::lock_guard<std::mutex> lock(audioMutex_);
    if (!IsSource(player)) {
        return;
    }
    try {
        if (audio_ && audio_->IsRunning()) {
            // Abort, not stop: what the sound server still holds of the reply is dropped instead
            // of waited for. The stream stays open for the next reply.
            audio_->Abort();
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop";
    }
}

void SoundOutput::Release(const TTSPlayer& player) {
    Stop(player);
    std::lock_guard<std::mutex> lock(sourceMutex_);
    if (source_ == &player) {
        source_ = nullptr;
    }
}

bool SoundOutput::IsPlaying(const TTSPlayer& player) {
    std::lock_guard<std::mutex> lock(audioMutex_);
    try {
        return audio_ && audio_->IsRunning() && IsSource(player);
    } catch (...) {
        return false;
    }
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
