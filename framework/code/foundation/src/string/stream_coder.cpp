/*
 * Collects text, raw memory or a whole stream into one coder by handing it all to Update;
 * GetString then calls Finish before it copies the bytes that Data and Size report.
 */
#include "vorn/string/stream_coder.h"

#include <istream>

namespace Vorn {

template <typename Tag>
StreamCoder<Tag>::~StreamCoder() = default;

// Reads in blocks so that a large file is never held in memory.
template <typename Tag>
void StreamCoder<Tag>::Put(std::istream& input) {
    constexpr int kBlockSize = 1024;
    char block[kBlockSize];
    while (input.good()) {
        input.read(block, kBlockSize);
        // The last read usually comes up short and ends the loop, so gcount gives the bytes really
        // read: 2500 bytes arrive as 1024, 1024 and 452.
        const auto count = static_cast<int>(input.gcount());
        if (count > 0) {
            Update(block, count);
        }
    }
}

template <typename Tag>
void StreamCoder<Tag>::Put(const std::string& data) {
    Update(data.data(), static_cast<int>(data.size()));
}

template <typename Tag>
void StreamCoder<Tag>::Put(const void* data, int length) {
    Update(data, length);
}

template <typename Tag>
std::string StreamCoder<Tag>::GetString() {
    Finish();
    return std::string(Data(), static_cast<std::size_t>(Size()));
}

template class StreamCoder<EncryptTag>;
template class StreamCoder<DecryptTag>;

}  // namespace Vorn
