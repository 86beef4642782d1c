// The service's socket pairs are all made close-on-exec, the libraries' own included.
//
// libcurl makes a wake-up pair for each transfer's multi handle and one for its resolver thread
// without the flag, inside calls that run for as long as the transfer does, so marking what a call
// opened once it returns comes too late. This program defines socketpair itself, exported, so that
// every library it loads calls this one: a program the service starts then never inherits one of
// them, whoever made it. Nothing in this process hands a socket pair to a program it starts.

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int socketpair(int domain, int type, int protocol, int fds[2]) noexcept {
    return static_cast<int>(syscall(SYS_socketpair, domain, type | SOCK_CLOEXEC, protocol, fds));
}
