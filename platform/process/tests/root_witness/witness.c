// A library that tells when code of a user's choosing runs as root. Loaded into a process whose
// effective user is root (named by LD_PRELOAD or LD_AUDIT, found in a folder on LD_LIBRARY_PATH,
// or as a character-set module in a folder on GCONV_PATH), it appends a line naming the process
// to "<its own path>.ran-as-root". Loaded into any other process, it does nothing. It reads no
// variable, so it also tells when it runs with an environment that is not the user's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static void NoteRoot(void) {
    if (geteuid() != 0) {
        return;
    }
    Dl_info info;
    if (dladdr((void*)&NoteRoot, &info) == 0 || info.dli_fname == NULL) {
        return;
    }
    char mark[4096];
    if (snprintf(mark, sizeof mark, "%s.ran-as-root", info.dli_fname) >= (int)sizeof mark) {
        return;
    }
    const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return;
    }
    char program[4096] = "?";
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = '\0';
    }
    dprintf(fd, "ROOT CODE RAN: pid=%d exe=%s\n", (int)getpid(), program);
    close(fd);
}

__attribute__((constructor)) static void Loaded(void) {
    NoteRoot();
}

// The entry of an audit library, which the loader calls first when LD_AUDIT names it.
unsigned int la_version(unsigned int version) {
    NoteRoot();
    return version;
}
