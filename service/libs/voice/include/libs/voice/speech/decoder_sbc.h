#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace libs {
namespace voice {
namespace speech {

// An mSBC decoder (libsbc): one 57-byte frame in, 120 samples of 16 kHz 16-bit mono PCM out.
class DecoderSBC {
public:
    static constexpr std::size_t kFrameSize = 57;
    static constexpr std::size_t kPcmSize = 240;

    // Empty when libsbc cannot be loaded or the codec cannot be set up.
    static std::shared_ptr<DecoderSBC> Create();
    ~DecoderSBC();
    DecoderSBC(const DecoderSBC&) = delete;
    DecoderSBC& operator=(const DecoderSBC&) = delete;

    // Decodes the bytes as one frame, the missing tail of a short frame taken as zeros (bytes
    // beyond a frame are ignored); false when nothing was decoded.
    bool Decode(const std::uint8_t* data, std::size_t length);
    // The output buffer and the bytes the last decode wrote.
    std::pair<const std::uint8_t*, std::size_t> GetPcm() const;

private:
    struct Codec;
    DecoderSBC();

    std::unique_ptr<Codec> codec_;
    std::uint8_t pcm_[kPcmSize] = {};
    std::size_t written_ = 0;
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
