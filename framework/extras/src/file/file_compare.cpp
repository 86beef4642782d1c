/*
 * Compares two streams block by block in lockstep, stopping at the first difference or read error;
 * files are opened in binary mode and compared the same way.
 */
#include "vorn/extras/file/file_compare.h"

#include <algorithm>
#include <fstream>

namespace Vorn {

namespace {

constexpr std::streamsize kBlockSize = 1024;

// A read error leaves a stream failed without reaching its end; reading on would never end.
bool FailedBeforeEnd(const std::istream& stream) {
    return stream.bad() || (stream.fail() && !stream.eof());
}

}  // namespace

bool FilesEqual(const std::string& firstPath, const std::string& secondPath) {
    std::ifstream first(firstPath, std::ios::binary);
    std::ifstream second(secondPath, std::ios::binary);
    return StreamsEqual(first, second);
}

bool StreamsEqual(std::istream& first, std::istream& second) {
    // A file that could not be opened arrives here already failed.
    if (first.fail() || second.fail()) {
        return false;
    }
    char firstBlock[kBlockSize];
    char secondBlock[kBlockSize];
    while (!first.eof()) {
        first.read(firstBlock, kBlockSize);
        second.read(secondBlock, kBlockSize);
        // The last block is usually short: 1500 bytes come as 1024 and then 476, so only the bytes
        // delivered are compared.
        const std::streamsize count = first.gcount();
        if (count != second.gcount() || !std::equal(firstBlock, firstBlock + count, secondBlock)) {
            return false;
        }
        if (FailedBeforeEnd(first) || FailedBeforeEnd(second)) {
            return false;
        }
    }
    // Matters when the first stream was already at its end and the loop never ran.
    return second.eof();
}

}  // namespace Vorn
