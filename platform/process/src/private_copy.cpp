#include "vorn/process/private_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "vorn/application/log_hook.h"
#include "vorn/process/user_rights.h"

namespace Vorn {
namespace Processes {

namespace {

constexpr const char* kLogName = "Vorn::Processes::PrivateCopyOfUserFile";

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// An in-memory file holding `bytes`, sealed so that no one (this process included) changes it;
// -1 on failure.
int SealedMemoryFile(const std::string& name, const std::string& bytes) {
    const int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (!WriteAll(fd, bytes) || fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The descriptor of each slot, kept open for the process's life.
std::mutex slotsMutex;
std::map<std::string, int> slots;

// A sealed copy of `bytes` in `slot`, whose name it returns; empty (logged) when no copy can be
// made.
std::string PrivateCopy(const std::string& bytes, const std::string& slot) {
    const int copy = SealedMemoryFile(slot, bytes);
    if (copy < 0) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "cannot make the sealed copy " << slot;
        return {};
    }
    std::lock_guard<std::mutex> lock(slotsMutex);
    auto found = slots.find(slot);
    if (found == slots.end()) {
        found = slots.emplace(slot, copy).first;
    } else {
        // One step: whoever opens the slot's name sees the old copy or the new one.
        const bool replaced = dup3(copy, found->second, O_CLOEXEC) >= 0;
        close(copy);
        if (!replaced) {
            VORN_HOOK_LOG(kLogName, LogFailure) << "cannot replace the sealed copy " << slot;
            return {};
        }
    }
    // By the process's number, not "self": a program this one starts inherits the environment
    // that names the copy, and "self" would there name a descriptor of its own (a pipe to wait on).
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(found->second);
}

}  // namespace

std::string PrivateCopyOfUserFile(const SessionUser& user, const std::string& path,
                                  std::size_t limit, const std::string& slot) {
    std::string bytes;
    if (ReadUserFile(user, path, limit, bytes) != PlainFileRead::Read) {
        bytes.clear();
    }
    const std::string copy = PrivateCopy(bytes, slot);
    if (copy.empty()) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "no private copy of \"" << path << "\"";
    }
    return copy;
}

}  // namespace Processes
}  // namespace Vorn
