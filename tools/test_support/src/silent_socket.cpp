#include "vorn/test_support/silent_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace Vorn::Testing {

SilentSocket::SilentSocket() {
    std::string folder = (std::filesystem::temp_directory_path() / "vorn-silent-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return;
    }
    folder_ = folder;
    const std::string path = folder_ + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Never accepted while clients wait: each client's connection waits in the queue, which holds
    // plenty of them.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd_, SOMAXCONN) == 0) {
        path_ = path;
    }
}

SilentSocket::~SilentSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::size_t SilentSocket::Connections() {
    // A connection its client has given up on still waits in the queue.
    for (int taken; fd_ >= 0 && (taken = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        close(taken);
        ++taken_;
    }
    return taken_;
}

}  // namespace Vorn::Testing
