/*
 * Reads and writes whole files; one that cannot be opened reads as empty.
 */
#include "vorn/test_support/text_file.h"

#include <fstream>
#include <sstream>

namespace Vorn::Testing {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines come without their newline, and a final newline adds no empty entry: "a\nb\n" gives two.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace Vorn::Testing
