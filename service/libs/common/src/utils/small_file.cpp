/*
 * Reads a whole file into memory, or gives nothing when it cannot be opened or exceeds the limit.
 */
#include "libs/common/utils/small_file.h"

#include <fstream>

namespace libs::common::utils {

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16 * 1024];
    // The last, short read fails the stream, but gcount still reports bytes to keep.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > limit) {
            return std::nullopt;
        }
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace libs::common::utils
