/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with its
 * contents when the object ends. Write and Link first make the parent folders a relative path
 * needs. Errors from making folders and links are dropped, so a failed step shows only on disk.
 */
#include "vorn/test_support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <system_error>

#include "vorn/test_support/text_file.h"

namespace Vorn::Testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : base) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) != nullptr) {
        root_ = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

void TempFolder::Write(const std::string& relative, const std::string& content) const {
    const fs::path parent = fs::path(relative).parent_path();
    if (!parent.empty()) {
        MakeFolders(parent.string());
    }
    WriteText(Path(relative), content);
}

void TempFolder::MakeFolders(const std::string& relative) const {
    std::error_code ignored;
    fs::create_directories(Path(relative), ignored);
}

void TempFolder::Link(const std::string& target, const std::string& relative) const {
    const fs::path parent = fs::path(relative).parent_path();
    if (!parent.empty()) {
        MakeFolders(parent.string());
    }
    std::error_code ignored;
    fs::create_symlink(target, Path(relative), ignored);
}

std::vector<fs::path> TempFolder::Entries() const {
    std::vector<fs::path> entries;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root_, ignored)) {
        entries.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting gives callers a list they can compare
    // directly.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace Vorn::Testing
