#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Vorn::Testing {

// A fresh folder (mode 0700) under the system's temporary folder, named <prefix>-XXXXXX, removed
// with everything in it when the object goes. Root() is empty when it could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vorn-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Root() const { return root_; }
    // The path of an entry below the folder ("a/b.txt").
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Writes a file below the folder, making its folders first.
    void Write(const std::string& relative, const std::string& content) const;
    // Makes a folder below the folder, with the folders above it (mode 0755).
    void MakeFolders(const std::string& relative) const;
    // Makes a symbolic link below the folder that points at target.
    void Link(const std::string& target, const std::string& relative) const;

    // The folder's direct entries, in name order.
    std::vector<std::filesystem::path> Entries() const;
    std::size_t EntryCount() const { return Entries().size(); }

private:
    std::string root_;
};

}  // namespace Vorn::Testing
