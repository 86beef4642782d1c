#include "libs/common/utils/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/application/log_hook.h"

namespace libs::common::utils {

namespace {

// Everything the writer needs, prepared before it runs, so that the child process of a
// threaded program only makes system calls.
struct WritePlan {
    std::vector<std::string> folders;  // every folder of the path, outermost first
    std::string temporary;
    std::string path;
    const std::vector<uint8_t>* bytes = nullptr;
};

WritePlan MakePlan(const std::string& path, const std::vector<uint8_t>& bytes) {
    WritePlan plan;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        plan.folders.push_back(path.substr(0, slash));
    }
    plan.temporary = path + ".part";
    plan.path = path;
    plan.bytes = &bytes;
    return plan;
}

// Only system calls: it may run in the child of a threaded program.
bool Carry(const WritePlan& plan) {
    for (const std::string& folder : plan.folders) {
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    const int fd =
        open(plan.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    const uint8_t* data = plan.bytes->data();
    std::size_t left = plan.bytes->size();
    bool written = true;
    while (left > 0 && written) {
        const ssize_t count = write(fd, data, left);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        written = count > 0;
        if (written) {
            data += count;
            left -= static_cast<std::size_t>(count);
        }
    }
    written = written && fsync(fd) == 0;
    close(fd);
    if (!written || rename(plan.temporary.c_str(), plan.path.c_str()) != 0) {
        unlink(plan.temporary.c_str());
        return false;
    }
    return true;
}

// The raw system calls change only the calling thread, which in the child is the only one.
bool BecomeUser(const Vorn::Processes::SessionUser& user) {
    return syscall(SYS_setgroups, user.groups.size(), user.groups.data()) == 0 &&
           syscall(SYS_setresgid, user.gid, user.gid, user.gid) == 0 &&
           syscall(SYS_setresuid, user.uid, user.uid, user.uid) == 0;
}

}  // namespace

bool WriteFileAsUser(const Vorn::Processes::SessionUser& user, const std::string& path,
                     const std::vector<uint8_t>& bytes) {
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    const WritePlan plan = MakePlan(path, bytes);
    if (geteuid() == user.uid && getegid() == user.gid) {
        return Carry(plan);
    }
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The child acts as the user from here on: it keeps none of the service's descriptors.
        close_range(3, ~0U, 0);
        _exit(BecomeUser(user) && Carry(plan) ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!succeeded) {
        VORN_HOOK_LOG("libs::common::utils::WriteFileAsUser", 2)
            << "\"" << path << "\" could not be written as " << user.name;
    }
    return succeeded;
}

}  // namespace libs::common::utils
