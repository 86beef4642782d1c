#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Testing {

// The program http_peer_client (tests/peer_client) started as another account: it drops to that
// account's uid and gid before it opens a socket. Its standard output is read line by line, and its
// standard input stays open until CloseInput or the end of this object (a "hold" ends then).
class PeerClientProcess {
public:
    PeerClientProcess(uid_t uid, gid_t gid, const std::vector<std::string>& arguments);
    ~PeerClientProcess();
    PeerClientProcess(const PeerClientProcess&) = delete;
    PeerClientProcess& operator=(const PeerClientProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The next line the client prints, without its line end; nothing when it ends or on time-out.
    std::optional<std::string> ReadLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Writes one line to the client's standard input.
    bool WriteLine(const std::string& line);
    void CloseInput();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace Testing
}  // namespace Vorn
