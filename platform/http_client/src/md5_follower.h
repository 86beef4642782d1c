#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "vorn/thread/background_result.h"

namespace Quenby::Internal {

// The MD5 of a file worked out while another thread writes it, on a thread of its own
// ("http md5"): the writer only says how far the file has grown, and the thread reads the new
// bytes back through the page cache. Keeps the hashing off the thread that receives the data,
// so that a transfer runs as fast with a digest asked for as without one. Without a thread to
// spare, Finish hashes the whole file itself.
class Md5Follower {
public:
    // Follows the file open as `fd`, through a descriptor of its own (reads by position, so the
    // writer's file offset is left alone).
    explicit Md5Follower(int fd);
    // Stops the thread without hashing what is left.
    ~Md5Follower();
    Md5Follower(const Md5Follower&) = delete;
    Md5Follower& operator=(const Md5Follower&) = delete;

    // The file is now `size` bytes long.
    void Grew(std::uint64_t size);
    // Waits until every byte written has been hashed. 32 lower-case hexadecimal digits; empty
    // when the digest could not be computed (OpenSSL missing, the file unreadable, no memory).
    std::string Finish();

private:
    // The follower's own descriptor of the file; -1 when it could not be made.
    class OwnDescriptor {
    public:
        explicit OwnDescriptor(int original);
        ~OwnDescriptor();
        OwnDescriptor(const OwnDescriptor&) = delete;
        OwnDescriptor& operator=(const OwnDescriptor&) = delete;
        int Get() const { return fd_; }

    private:
        const int fd_;
    };

    // Hashes the file up to what has been written until the writer is done or the follower is
    // stopped; the digest text, empty on failure.
    std::string Follow();
    // Waits for more of the file; false when there will be none.
    bool AwaitGrowth(std::uint64_t hashed, std::uint64_t& upTo);
    void Stop(bool finished);

    const OwnDescriptor file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    bool finished_ = false;  // the writer wrote its last byte
    bool stopped_ = false;   // the follower is going away
    // Last: its thread starts once everything above is made, and ends before any of it goes.
    Vorn::BackgroundResult<std::string> digest_;
};

}  // namespace Quenby::Internal
