#pragma once

#include <string>
#include <vector>

namespace Vorn::Testing {

// Replaces the file's content with text, byte for byte.
void WriteText(const std::string& path, const std::string& text);
// The file's whole content; empty when it cannot be read.
std::string ReadText(const std::string& path);
// The file's lines, without their line ends; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace Vorn::Testing
