/*
 * Holds a socket pair and a pipe made without close-on-exec, so that a program started meanwhile
 * inherits them unless something closes them.
 */
#include "vorn/test_support/inheritable_descriptors.h"

#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>

namespace Vorn::Testing {

InheritableDescriptors::InheritableDescriptors() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_) != 0) {
        // -1 marks ends that were not opened: Opened tests for it and the destructor skips them.
        sockets_[0] = sockets_[1] = -1;
    }
    if (pipe(pipe_) != 0) {
        pipe_[0] = pipe_[1] = -1;
    }
}

InheritableDescriptors::~InheritableDescriptors() {
    for (int fd : {sockets_[0], sockets_[1], pipe_[0], pipe_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool InheritableDescriptors::Opened() const {
    return sockets_[0] >= 0 && pipe_[0] >= 0;
}

}  // namespace Vorn::Testing
