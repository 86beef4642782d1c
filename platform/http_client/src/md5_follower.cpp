/*
 * Hashes a growing file on a background task while another thread writes it. Grew publishes the
 * new length under the mutex and Follow reads up to it. Finish lets Follow catch up first, whereas
 * the destructor makes it give up.
 */
#include "md5_follower.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "md5_digest.h"

namespace Quenby::Internal {
namespace {

constexpr std::size_t kReadBytes = 256 * 1024;

}  // namespace

// A duplicate stays usable after the writer closes its own descriptor, but shares the file offset,
// hence the reads with pread.
Md5Follower::OwnDescriptor::OwnDescriptor(int original)
    : fd_(fcntl(original, F_DUPFD_CLOEXEC, 0)) {}

Md5Follower::OwnDescriptor::~OwnDescriptor() {
    if (fd_ >= 0)
        close(fd_);
}

Md5Follower::Md5Follower(int fd) : file_(fd), digest_("http md5", [this] { return Follow(); }) {}

Md5Follower::~Md5Follower() {
    Stop(false);
}

void Md5Follower::Grew(std::uint64_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written_ = size;
    }
    changed_.notify_one();
}

std::string Md5Follower::Finish() {
    Stop(true);
    try {
        return digest_.Take();
    } catch (...) {
        return {};  // no memory for the buffer: no digest, which the caller reports
    }
}

void Md5Follower::Stop(bool finished) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (finished ? finished_ : stopped_) = true;
    }
    changed_.notify_one();
}

std::string Md5Follower::Follow() {
    if (file_.Get() < 0)
        return {};
    Md5Digest digest;
    std::vector<char> buffer(kReadBytes);
    std::uint64_t hashed = 0;
    std::uint64_t upTo = 0;
    while (AwaitGrowth(hashed, upTo)) {
        while (hashed < upTo) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), upTo - hashed));
            // Reads may come back short, so hashed advances by what arrived and the loop asks for
            // the rest.
            const ssize_t got = pread(file_.Get(), buffer.data(), want, static_cast<off_t>(hashed));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {};  // unreadable, or shorter than its writer says
            digest.Add(buffer.data(), static_cast<std::size_t>(got));
            hashed += static_cast<std::uint64_t>(got);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_ ? std::string() : digest.HexText();
}

bool Md5Follower::AwaitGrowth(std::uint64_t hashed, std::uint64_t& upTo) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || finished_ || written_ > hashed; });
    // Being finished does not end the work while bytes are left: with 100 hashed and 150 written
    // it returns true with upTo at 150, and false once both are 150.
    if (stopped_ || written_ == hashed)
        return false;
    upTo = written_;
    return true;
}

}  // namespace Quenby::Internal
