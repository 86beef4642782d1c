#pragma once

#include <string>

namespace libs::common::utils {

// Whether the program of the window in front has this image name, ignoring ASCII letter case and
// a trailing ".exe" on either side (programs here carry no such ending).
bool IsForegroundProcess(const std::string& imageName);

}  // namespace libs::common::utils
