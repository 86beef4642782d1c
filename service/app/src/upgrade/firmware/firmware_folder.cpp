#include "upgrade/firmware/firmware_folder.h"

#include <system_error>

namespace app {
namespace upgrade {
namespace firmware {

void RemoveFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    // Folders left behind once their files are gone (and links, which are not followed).
    std::filesystem::remove_all(folder, ec);
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
