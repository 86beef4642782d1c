/*
 * Reads a whole regular file of at most a given size into a string, telling a missing file from
 * one it cannot use; either failure leaves the text empty.
 */
#include "vorn/process/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Vorn {
namespace Processes {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

PlainFileRead ReadPlainFile(const std::string& path, std::size_t limit, std::string& text,
                            FinalLink link) {
    text.clear();
    // O_NONBLOCK keeps open() from waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal
    // from becoming the controlling one; the S_ISREG test then turns both away.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (link == FinalLink::Refuse ? O_NOFOLLOW : 0);
    const Descriptor file(open(path.c_str(), flags));
    if (file.Get() < 0) {
        return errno == ENOENT ? PlainFileRead::Missing : PlainFileRead::Unusable;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return PlainFileRead::Unusable;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            text.clear();
            return PlainFileRead::Unusable;
        }
        if (count == 0) {
            return PlainFileRead::Read;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // Files in /proc report size 0 and so pass the fstat check, and a file can grow meanwhile:
        // with limit 4096, 4096 bytes pass and a 4097th refuses it.
        if (text.size() > limit) {
            text.clear();
            return PlainFileRead::Unusable;
        }
    }
}

}  // namespace Processes
}  // namespace Vorn
