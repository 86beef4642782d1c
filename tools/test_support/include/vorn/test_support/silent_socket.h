#pragma once

#include <cstddef>
#include <string>

namespace Vorn::Testing {

// A server that takes connections and never says a word: a Unix socket, in a folder of its own,
// that listens and is never read, while the object lives. Clients connect at once and then wait
// for an answer that never comes (a wedged bus or sound server, say).
class SilentSocket {
public:
    SilentSocket();
    ~SilentSocket();
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    // The socket's path; empty when it could not be made.
    const std::string& Path() const { return path_; }
    // The connections made to it so far: each waiting one is taken, counted and closed unanswered.
    std::size_t Connections();

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    std::size_t taken_ = 0;
};

}  // namespace Vorn::Testing
