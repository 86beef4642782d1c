#include "vorn/process/process_finder.h"

#include <algorithm>
#include <filesystem>

namespace Vorn {
namespace Processes {

std::vector<pid_t> FindByExecutable(const std::string& path, const std::string& procFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The kernel names the executable by its resolved path.
    const fs::path wanted = fs::weakly_canonical(path, error);
    if (error) {
        return {};
    }
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator(procFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code linkError;
        const fs::path executable = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && executable == wanted) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace Processes
}  // namespace Vorn
