/*
 * Decodes one mSBC frame at a time into a PCM buffer held by the decoder, through libsbc functions
 * looked up at run time. Create hands out a decoder only once the library and the codec state are
 * ready. Each Decode overwrites the buffer, and GetPcm points at the result of the latest call.
 */
#include "libs/voice/speech/decoder_sbc.h"

#include <algorithm>

#include "speech/sbc_library.h"

namespace libs {
namespace voice {
namespace speech {

namespace {
constexpr std::uint8_t kMsbcBitpool = 32;
}  // namespace

struct DecoderSBC::Codec {
    explicit Codec(const SbcLibrary& library) : sbc(library) {}
    // Releases the state on Create's early return after a failed init as well.
    ~Codec() { sbc.finish(&state); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    const SbcLibrary& sbc;
    sbc_t state{};
};

DecoderSBC::DecoderSBC() = default;
DecoderSBC::~DecoderSBC() = default;

std::shared_ptr<DecoderSBC> DecoderSBC::Create() {
    const SbcLibrary* sbc = Sbc();
    if (sbc == nullptr) {
        return nullptr;
    }
    auto codec = std::make_unique<Codec>(*sbc);
    if (sbc->init_msbc(&codec->state, 0) != 0) {
        return nullptr;
    }
    codec->state.bitpool = kMsbcBitpool;
    std::shared_ptr<DecoderSBC> decoder(new DecoderSBC());
    decoder->codec_ = std::move(codec);
    return decoder;
}

bool DecoderSBC::Decode(const std::uint8_t* data, std::size_t length) {
    std::uint8_t frame[kFrameSize] = {};
    if (data != nullptr) {
        // A short packet leaves zeros at the end of the frame; a longer one is cut at kFrameSize.
        std::copy(data, data + std::min(length, kFrameSize), frame);
    }
    // Cleared first, so that GetPcm shows no length from an earlier frame when this one fails.
    written_ = 0;
    std::size_t written = 0;
    const ssize_t used =
        codec_->sbc.decode(&codec_->state, frame, sizeof frame, pcm_, sizeof pcm_, &written);
    if (used <= 0) {
        return false;
    }
    written_ = std::min(written, kPcmSize);
    return written_ > 0;
}

std::pair<const std::uint8_t*, std::size_t> DecoderSBC::GetPcm() const {
    return {pcm_, written_};
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
