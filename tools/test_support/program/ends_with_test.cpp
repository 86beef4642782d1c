// Runs a program for a test so that it ends with the test's process, however that ends: an
// abort, a sanitizer's exit after its report, SIGKILL. A server left running (Xvfb, a bus, a
// sound server, a broker) would hold the output pipe of the test's runner open, which then waits
// for its whole timeout, and would hold its socket and folders.
//
//   vorn_ends_with_test TEST-PID PROGRAM [ARGUMENT...]
//
// Asks for SIGKILL at the end of its parent (the thread of TEST-PID that started it) and becomes
// PROGRAM, keeping its process id, descriptors and environment. Set after any change of ids (the
// kernel forgets the request at one), and kept across the exec of a program that is neither set-id
// nor given capabilities. SIGKILL also ends a server the test halted with SIGSTOP.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TEST-PID PROGRAM [ARGUMENT...]\n", argv[0]);
        return 127;
    }
    const pid_t test = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        std::perror("vorn_ends_with_test: PR_SET_PDEATHSIG");
        return 127;
    }
    if (getppid() != test) {
        return 127;  // the test ended before the request was made
    }
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
