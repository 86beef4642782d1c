#pragma once

#include <string>

namespace Vorn::Testing {

// The MD5 digest of a file as 32 lower-case hexadecimal digits, for the answers of the update
// server rig that name a file's digest; empty when the file cannot be read.
std::string FileMd5(const std::string& path);

}  // namespace Vorn::Testing
