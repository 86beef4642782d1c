/*
 * Reads a path's permission bits once in SetPath and answers from that copy, which ClearReadOnly
 * updates only when chmod succeeds.
 */
#include "vorn/config/file.h"

#include <sys/stat.h>

namespace Vorn {

File::File() = default;

bool File::SetPath(const std::string& path) {
    path_ = path;
    struct stat status {};
    // The mask drops the file type bits that st_mode also holds.
    permissions_ = ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : kInvalid;
    return permissions_ != kInvalid;
}

bool File::IsReadOnly() const {
    return permissions_ != kInvalid && (permissions_ & S_IWUSR) == 0;
}

void File::ClearReadOnly() {
    if (permissions_ == kInvalid) {
        return;
    }
    const unsigned int writeable = permissions_ | S_IWUSR;
    if (::chmod(path_.c_str(), writeable) == 0) {
        permissions_ = writeable;
    }
}

}  // namespace Vorn
