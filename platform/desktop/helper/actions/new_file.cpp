/*
 * Writes bytes to a new file that appears under its name only once it is complete. WriteNewFile
 * checks and splits the path, makes the folders and opens the last one; WriteInFolder then creates
 * a temporary file there, fills it and names it. The steps in the folder go through its
 * descriptor, so they stay in the same folder even if its path comes to mean another. Failures
 * travel up as text built from errno, which therefore has to be read before the next system call.
 */
#include "new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Makes the folders of the path that are missing, outermost first.
std::string MakeFolders(const std::string& folder) {
    // Starts at 1 to pass over the root's slash. For "/a/b" the first round makes "/a" and the
    // second, finding no more slashes, "/a/b". An existing name is accepted even if it is no
    // folder; opening the folder with O_DIRECTORY fails then.
    for (std::size_t next = 1;;) {
        const std::size_t slash = folder.find('/', next);
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return Why("the folder " + prefix + " cannot be made");
        }
        if (slash == std::string::npos) {
            return {};
        }
        next = slash + 1;
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t count = write(fd, data, left);
        // A signal that came before anything was written is no failure; a short write just goes
        // round again with the rest.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        data += count;
        left -= static_cast<std::size_t>(count);
    }
    // Synced before the file gets its name, so a disk error found here still stops the naming.
    return fsync(fd) == 0;
}

// A temporary file of its own in the folder, open for writing; -1 when none can be made.
int CreateTemporary(int folder, const std::string& name, std::string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = "." + name + "." + std::to_string(random()) + ".part";
        const int fd =
            openat(folder, temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        // Only a name already taken is worth another random number; any other error goes to the
        // caller with its errno.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file its name where nothing has it yet.
bool NameWithoutReplacing(int folder, const std::string& temporary, const std::string& name) {
    if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two say that the flag or the call is not supported. Others, EEXIST among them, are
    // real refusals.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the rename that keeps what is there: a second link, then the first
    // goes.
    if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) {
        return false;
    }
    unlinkat(folder, temporary.c_str(), 0);
    return true;
}

std::string WriteInFolder(int folder, const std::string& name, const std::string& bytes,
                          const std::string& path) {
    std::string temporary;
    const int fd = CreateTemporary(folder, name, temporary);
    if (fd < 0) {
        return Why("no temporary file beside " + path);
    }
    const bool written = WriteAll(fd, bytes);
    // The reason is composed here because close and unlinkat may change errno.
    const std::string notWritten = written ? std::string() : Why(path + " cannot be written");
    close(fd);
    if (!written) {
        unlinkat(folder, temporary.c_str(), 0);
        return notWritten;
    }
    if (!NameWithoutReplacing(folder, temporary, name)) {
        const std::string why =
            errno == EEXIST ? path + " is there already; it stays" : Why(path + " cannot be named");
        unlinkat(folder, temporary.c_str(), 0);
        return why;
    }
    return {};
}

}  // namespace

std::string WriteNewFile(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    // The empty test comes first, since front() needs a character. A zero byte is refused because
    // the system calls would take the path as ending there.
    if (path.empty() || path.front() != '/' || slash == path.size() - 1 ||
        path.find('\0') != std::string::npos) {
        return "\"" + path + "\" is no full path of a file";
    }
    // "/a/b.png" splits into "/a" and "b.png"; "/b.png" has its slash at 0, so its folder is "/"
    // itself and none needs making.
    const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..") {
        return "\"" + path + "\" is no full path of a file";
    }
    if (slash > 0) {
        const std::string made = MakeFolders(folderPath);
        if (!made.empty()) {
            return made;
        }
    }
    const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return Why("the folder " + folderPath + " cannot be opened");
    }
    const std::string why = WriteInFolder(folder, name, bytes, path);
    close(folder);
    return why;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
