#pragma once

#include <sys/types.h>

#include <system_error>
#include <vector>

namespace Vorn {

// The effective identity of a process, as its /proc status file reports it.
struct ProcessCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Reads the credentials of the process whose /proc folder procFolder is a descriptor of.
std::error_code ReadProcessCredentials(int procFolder, ProcessCredentials& credentials);

}  // namespace Vorn
