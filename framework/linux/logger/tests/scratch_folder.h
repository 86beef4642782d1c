#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vorn/test_support/temp_folder.h"

// A temporary log folder, removed with its content at the end of the test, and what the logger
// left in it.
class ScratchFolder {
public:
    std::filesystem::path Path() const { return folder_.Root(); }

    std::vector<std::filesystem::path> Files() const { return folder_.Entries(); }

    std::uint64_t TotalSize() const {
        std::uint64_t total = 0;
        for (const auto& file : Files()) {
            total += std::filesystem::file_size(file);
        }
        return total;
    }

    // Every line of every file, files in name order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& file : Files()) {
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
        return lines;
    }

private:
    Vorn::Testing::TempFolder folder_{"vorn-log"};
};
