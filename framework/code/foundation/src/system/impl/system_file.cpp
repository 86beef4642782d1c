/*
 * Small POSIX helpers that read whole files, list folders and test paths. Both sized readers hand
 * a freshly opened descriptor to ReadWhole, which checks it, reads it and closes it; ReadFirstLine
 * builds on ReadSystemFile. Failures come back as an empty optional, false or an empty list,
 * without telling the cause.
 */
#include "system/impl/system_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace Vorn {
namespace Linux {

namespace {

// Reads the descriptor to its end, at most maxBytes, and closes it.
std::optional<std::string> ReadWhole(int fd, std::size_t maxBytes) {
    // The callers pass the result of open() or openat() unchecked, so a failed open ends here.
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char chunk[4096];
    while (content.size() < maxBytes) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            // What was read before the error is dropped, so that a part is not taken for the
            // whole.
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        // The last chunk is cut to fit: with maxBytes 5000, a first read of 4096 bytes leaves room
        // for 904.
        content.append(
            chunk, std::min<std::size_t>(static_cast<std::size_t>(got), maxBytes - content.size()));
    }
    ::close(fd);
    return content;
}

}  // namespace

std::optional<std::string> ReadSystemFile(const std::string& path, std::size_t maxBytes) {
    return ReadWhole(::open(path.c_str(), O_RDONLY | O_CLOEXEC), maxBytes);
}

std::optional<std::string> ReadSystemFileAt(int folder, const std::string& name,
                                            std::size_t maxBytes) {
    return ReadWhole(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC), maxBytes);
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    auto content = ReadSystemFile(path, 64 * 1024);
    if (!content) {
        return std::nullopt;
    }
    // An empty file gives an empty string, not nullopt; a first line longer than 64 KiB comes back
    // cut.
    auto end = content->find('\n');
    if (end != std::string::npos) {
        content->resize(end);
    }
    return content;
}

std::string TrimBlanks(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    // For "  ab\n" begin is 2 and the last match is 3, so 3 - 2 + 1 = 2 characters remain.
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a dangling link counts as absent.
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) {
        return names;
    }
    while (dirent* entry = ::readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace Linux
}  // namespace Vorn
