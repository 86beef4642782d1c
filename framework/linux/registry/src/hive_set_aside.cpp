#include "hive_set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "vorn/logger/logger.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Refuse(const std::string& path, uid_t stranger, int error) {
    throw RegistryError(ErrorKind::AccessDenied,
                        "registry file made by account " + std::to_string(stranger) +
                            " cannot be set aside: " + path + " (" + std::strerror(error) + ")");
}

// Puts back what was moved already, in reverse order, before the caller gives up.
void MoveBack(const std::vector<std::pair<std::string, std::string>>& moved) {
    for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry) {
        renameat2(AT_FDCWD, entry->second.c_str(), AT_FDCWD, entry->first.c_str(),
                  RENAME_NOREPLACE);
    }
}

}  // namespace

void SetAsideTogether(const std::string& hivePath, const std::vector<std::string>& paths,
                      uid_t stranger) {
    // A random name made with O_EXCL semantics: a name taken by someone else is never reused,
    // and an account cannot take all of them ahead of time.
    std::string folder = hivePath + ".untrusted-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        Refuse(hivePath, stranger, errno);
    }
    std::vector<std::pair<std::string, std::string>> moved;
    for (const std::string& path : paths) {
        const std::string aside = folder + "/" + NameOf(path);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            moved.emplace_back(path, aside);
        } else if (errno != ENOENT) {  // a file gone meanwhile has nothing to keep
            const int error = errno;
            MoveBack(moved);
            rmdir(folder.c_str());
            Refuse(path, stranger, error);
        }
    }
    if (moved.empty()) {
        rmdir(folder.c_str());
        return;
    }
    std::string text = "registry: set aside";
    for (const auto& entry : moved) {
        text += " " + entry.first;
    }
    text += " (made by account " + std::to_string(stranger) + ") into " + folder;
    QlogHappened(__FILE__, __LINE__, __func__, 2, text.c_str());
}

}  // namespace Vorn::Registry
