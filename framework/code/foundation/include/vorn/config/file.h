#pragma once

#include <string>

namespace Vorn {

// The attributes of one file, as far as saving a configuration file needs them. "Read-only"
// means the owner may not write it.
class File {
public:
    File();

    // Stores the path (UTF-8) and reads its attributes; false when nothing exists there.
    bool SetPath(const std::string& path);
    bool IsReadOnly() const;
    // Gives the owner write permission; on success the stored attributes follow.
    void ClearReadOnly();
    // The permission bits read by SetPath; meaningful only after it returned true.
    unsigned int Permissions() const { return permissions_; }

private:
    static constexpr unsigned int kInvalid = ~0u;

    std::string path_;
    unsigned int permissions_ = kInvalid;
};

}  // namespace Vorn
