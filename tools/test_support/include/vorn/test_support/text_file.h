#pragma once

#include <string>

namespace Vorn::Testing {

// Replaces the file's content with text, byte for byte.
void WriteText(const std::string& path, const std::string& text);
// The file's whole content; empty when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace Vorn::Testing
