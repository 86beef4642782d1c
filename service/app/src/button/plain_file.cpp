/*
 * Reads a small regular file whole, with checks made on the opened descriptor and not on the path,
 * so they concern the very file that is read.
 */
#include "button/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace libs {
namespace button {

PlainFileRead ReadPlainFile(const std::string& path, std::size_t limit, std::string& text) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then refuses.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? PlainFileRead::Missing : PlainFileRead::Unusable;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > limit) {
        close(fd);
        return PlainFileRead::Unusable;
    }
    text.clear();
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
        // A file of exactly `limit` bytes passes. After a failure in this loop `text` holds the
        // part read so far.
        if (text.size() > limit) {
            close(fd);
            return PlainFileRead::Unusable;
        }
    }
    close(fd);
    return count < 0 ? PlainFileRead::Unusable : PlainFileRead::Read;
}

}  // namespace button
}  // namespace libs
