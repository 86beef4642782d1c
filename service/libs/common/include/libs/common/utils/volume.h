#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorn {
namespace Audio {
class SinkVolume;
}  // namespace Audio
}  // namespace Vorn

namespace libs::common::utils {

// The master volume of the session user's default sound output, in whole percent.
class Volume {
public:
    // Empty when nobody is logged on, or the user's sound server or its default output cannot be
    // reached.
    static std::shared_ptr<Volume> Create();
    ~Volume();

    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // The level 0 to 100 (the loudest channel, truncated; above 100 % reads 100); nothing when it
    // cannot be read, which is never read as silence.
    std::optional<uint8_t> GetVolume();
    // Sets every channel to level / 100; false above 100 or when the server refuses.
    bool SetVolume(uint8_t level);
    bool SetMute(bool muted);

    explicit Volume(std::unique_ptr<Vorn::Audio::SinkVolume> sink);

private:
    std::unique_ptr<Vorn::Audio::SinkVolume> sink_;
};

}  // namespace libs::common::utils
