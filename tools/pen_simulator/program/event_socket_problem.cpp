/*
 * Checks a Unix socket's file for what would keep datagrams from arriving, and probes by
 * connecting whether a program is bound there. The first check goes from existence to file type to
 * write permission, and the first obstacle found decides the text; neither function sends any
 * data.
 */
#include "event_socket_problem.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// An account without a passwd entry is shown by number, as in "user id 1234".
std::string AccountName(uid_t uid) {
    const passwd* account = getpwuid(uid);
    return account ? account->pw_name : "user id " + std::to_string(uid);
}

}  // namespace

std::string EventSocketProblem(const std::string& path, bool mustBeThere) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link here is reported as not being a socket.
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return "cannot look at " + path + ": " + std::strerror(errno);
        }
        return mustBeThere ? "no program listens at " + path + ": start it with " +
                                 "VORN_DEVICE_EVENT_SOCKET=" + path
                           : "";
    }
    if (!S_ISSOCK(status.st_mode)) {
        return path + " is not a socket";
    }
    if (access(path.c_str(), W_OK) != 0) {
        return path + " belongs to " + AccountName(status.st_uid) + ", and this account (" +
               AccountName(getuid()) +
               ") may not send to it. Put it in a folder of this account's (mkdir -m 700, "
               "VORN_DEVICE_EVENT_SOCKET=$VELLIX_PEN_SIM_DIR/device-events): the program makes "
               "its socket there as the folder's owner, also when it runs as root "
               "(docs/pen_simulator.md).";
    }
    // A socket file outlives the program that bound it, so passing the checks above does not prove
    // that anyone listens.
    return mustBeThere ? "nothing listens at " + path +
                             ": the program has ended, or listens at another socket (its "
                             "VORN_DEVICE_EVENT_SOCKET)"
                       : "";
}

bool ProgramListensAt(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which the zeroed address supplies because
    // copy writes none.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // A datagram socket connects only to a socket that is bound, and sends nothing doing so.
    const bool listens =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return listens;
}
