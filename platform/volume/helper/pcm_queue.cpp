#include "pcm_queue.h"

#include <algorithm>
#include <cstring>

namespace Vorn {
namespace Audio {

bool PcmQueue::Append(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard<std::mutex> lock(mutex_);
    if (played_ == pcm_.size()) {
        pcm_.clear();
        played_ = 0;
    }
    if (pcm_.size() - played_ + length > kLargestQueue) {
        return false;
    }
    if (played_ > pcm_.size() / 2) {
        // What was played goes before the queue grows, so the queue keeps to its bound.
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(played_));
        played_ = 0;
    }
    pcm_.insert(pcm_.end(), bytes, bytes + length);
    return true;
}

void PcmQueue::Fill(std::int16_t* samples, std::size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t bytes[2] = {0, 0};
        const std::size_t take = std::min<std::size_t>(2, pcm_.size() - played_);
        if (take > 0) {  // an empty queue's data may be null, which memcpy must not be given
            std::memcpy(bytes, pcm_.data() + played_, take);
        }
        played_ += take;
        samples[i] = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    }
}

void PcmQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    pcm_.clear();
    played_ = 0;
}

}  // namespace Audio
}  // namespace Vorn
