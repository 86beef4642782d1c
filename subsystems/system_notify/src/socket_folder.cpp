/*
 * Binds and removes a socket file relative to a folder that is opened once, so that both act on
 * the same folder even if its path later leads elsewhere. The constructor splits the path, opens
 * the folder and decides whose rights are needed; a failure there is kept in problem_, which Bind
 * reports and which makes Remove do nothing. Bind and Remove do their file work through AsOwner.
 */
#include "socket_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorn/process/user_rights.h"

namespace Vorn {

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

}  // namespace

SocketFolder::SocketFolder(const std::string& socketPath) {
    const auto slash = socketPath.rfind('/');
    // For "/run/x/dev.sock" the folder is "/run/x/", opened as "/run/x", and the name is
    // "dev.sock". For "/dev.sock" the folder stays "/", and a bare name is looked for in ".".
    const std::string folder = slash == std::string::npos ? "." : socketPath.substr(0, slash + 1);
    name_ = slash == std::string::npos ? socketPath : socketPath.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") {
        problem_ = "no socket name in " + socketPath;
        return;
    }
    // O_NOFOLLOW on a path that ends in "/" would still follow a link at its last part.
    const std::string opened =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    folder_ = open(opened.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (folder_ < 0 || fstat(folder_, &status) != 0) {
        problem_ = "cannot open the folder " + opened + ": " + Reason(errno);
        return;
    }
    // Only root facing another account's folder has to switch. Otherwise owner_ stays empty and
    // AsOwner runs the job directly.
    if (geteuid() != 0 || status.st_uid == 0) {
        return;
    }
    owner_ = Processes::DescribeUser(status.st_uid, {});
    if (!owner_) {
        problem_ = "the folder " + opened + " belongs to user id " + std::to_string(status.st_uid) +
                   ", which has no account";
    }
}

SocketFolder::~SocketFolder() {
    if (folder_ >= 0) {
        close(folder_);
    }
}

bool SocketFolder::AsOwner(const std::function<void()>& job) {
    if (!owner_) {
        job();
        return true;
    }
    return Processes::RunWithUserRights(*owner_, job);
}

// bind takes no folder descriptor, so the path goes through /proc: descriptor 7 and "dev.sock"
// give "/proc/self/fd/7/dev.sock", 24 characters however deep the folder lies.
std::string SocketFolder::PathThroughFolder() const {
    return "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
}

bool SocketFolder::Bind(int fd, std::string& problem) {
    problem.clear();
    if (!problem_.empty()) {
        problem = problem_;
        return false;
    }
    const std::string path = PathThroughFolder();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "the socket's name " + name_ + " is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const bool asOwner = AsOwner([&] {
        struct stat status {};
        // A socket left from an earlier run would make the bind fail, so it is removed. Anything
        // else under that name is kept, and the bind reports it.
        if (fstatat(folder_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(status.st_mode)) {
            unlinkat(folder_, name_.c_str(), 0);
        }
        // The mode is set after the bind: the bind takes it from the process-wide umask.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            problem = "cannot bind: " + Reason(errno);
        } else if (fchmodat(folder_, name_.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0) {
            problem = "cannot make the socket owner-only: " + Reason(errno);
            unlinkat(folder_, name_.c_str(), 0);
        }
    });
    // The job has its own way to report through problem; this case means the rights were not taken
    // on.
    if (!asOwner) {
        problem = "cannot take on the ids of " + owner_->name + ", the folder's owner";
    }
    return asOwner && problem.empty();
}

void SocketFolder::Remove() {
    // Unlinks whatever bears the name, so the caller must know that its own Bind succeeded.
    if (problem_.empty()) {
        AsOwner([this] { unlinkat(folder_, name_.c_str(), 0); });
    }
}

}  // namespace Vorn
