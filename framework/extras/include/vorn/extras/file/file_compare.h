#pragma once

#include <istream>
#include <string>

namespace Vorn {

// True when both files (UTF-8 paths) can be read and hold the same bytes.
bool FilesEqual(const std::string& firstPath, const std::string& secondPath);

// True when both streams deliver the same bytes up to the end of each. A stream that is already
// failed, or that fails while being read, makes the answer false.
bool StreamsEqual(std::istream& first, std::istream& second);

}  // namespace Vorn
