#pragma once

#include <functional>
#include <optional>
#include <string>

#include "vorn/process/session_user.h"

namespace Vorn {

// The folder a Unix socket file is made in, for a program that may run as root while the folder
// belongs to an account (a rig's folder in that user's runtime folder, say), so that the socket is
// the folder owner's to use: the folder is opened once, never through a link at its end, and the
// socket file is made, set owner-only and removed in the folder so opened and with the rights of
// the folder's owner (the program's own where it does not run as root or the folder is root's). So
// the socket belongs to the folder's owner, and root never acts on a name the owner may change.
class SocketFolder {
public:
    // Opens the folder of `socketPath` (whose last part names the socket).
    explicit SocketFolder(const std::string& socketPath);
    ~SocketFolder();
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    // Empty when the folder is open; otherwise why not.
    const std::string& Problem() const { return problem_; }
    // Binds the socket `fd` at the socket's name, owner-only (mode 0600), after removing a socket
    // file left there by an earlier run (any other kind of file stays, and the bind fails). False
    // with the reason in `problem`.
    bool Bind(int fd, std::string& problem);
    // Removes the socket file (whatever now has its name in the folder).
    void Remove();

private:
    // Runs `job` with the folder owner's rights or the program's own; false when the owner's ids
    // cannot be taken on.
    bool AsOwner(const std::function<void()>& job);
    // The socket's path through the open folder (/proc/self/fd/<n>/<name>).
    std::string PathThroughFolder() const;

    int folder_ = -1;
    std::string name_;
    std::optional<Processes::SessionUser> owner_;  // empty: the program's own rights
    std::string problem_;
};

}  // namespace Vorn
