#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace VornTest {

// A stand-in for the service manager's notification socket: a datagram socket in a temporary
// folder whose path goes into NOTIFY_SOCKET while the object lives.
class NotifySocket {
public:
    NotifySocket() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn-notify-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        path_ = folder_ + "/notify";
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::setenv("NOTIFY_SOCKET", path_.c_str(), 1);
    }
    ~NotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(fd_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& Path() const { return path_; }

    // The next message; empty when none came within the (generous) time-out.
    std::string Receive(int timeoutMs = 30000) {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, timeoutMs) <= 0) {
            return "";
        }
        char buffer[4096];
        const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
    }

    // Messages until one contains text (that one included), joined by "|"; stops after a
    // message-less time-out.
    std::string ReceiveUntil(const std::string& text) {
        std::string all;
        for (;;) {
            const std::string message = Receive();
            if (message.empty()) {
                return all;
            }
            all += message + "|";
            if (message.find(text) != std::string::npos) {
                return all;
            }
        }
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace VornTest
