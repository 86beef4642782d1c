#pragma once

#include <filesystem>

namespace app {
namespace upgrade {
namespace firmware {

// Removes every regular file below the folder, then the folder itself. Nothing when the path does
// not exist; removal errors are ignored; an error of the walk itself throws
// std::filesystem::filesystem_error.
void RemoveFolder(const std::filesystem::path& folder);

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
