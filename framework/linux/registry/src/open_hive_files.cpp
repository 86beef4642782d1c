#include "open_hive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace Vorn::Registry {
namespace {

struct HiveState {
    int connections = 0;
    std::map<std::string, int> kept;  // by path, while connections > 0
    // Descriptors of files that were replaced or removed meanwhile: an open connection may
    // still hold locks on them too.
    std::vector<int> retired;
};

std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, HiveState>& States() {
    static auto* states = new std::map<std::string, HiveState>();  // outlives static hives
    return *states;
}

int OpenForLook(const std::string& path) {
    // Never waits: a FIFO planted in the hive's place would hold the reader until a writer came.
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool StillNames(int descriptor, const std::string& path) {
    struct stat kept {};
    struct stat named {};
    return fstat(descriptor, &kept) == 0 && lstat(path.c_str(), &named) == 0 &&
           kept.st_dev == named.st_dev && kept.st_ino == named.st_ino;
}

// The kept descriptor of `path`, opened now when there is none or the path names another file.
int KeptDescriptor(HiveState& state, const std::string& path) {
    const auto found = state.kept.find(path);
    if (found != state.kept.end()) {
        if (StillNames(found->second, path)) {
            return found->second;
        }
        state.retired.push_back(found->second);
        state.kept.erase(found);
    }
    const int descriptor = OpenForLook(path);
    if (descriptor >= 0) {
        state.kept.emplace(path, descriptor);
    }
    return descriptor;
}

}  // namespace

void OpenHiveFiles::Opened(const std::string& hivePath) {
    std::lock_guard<std::mutex> hold(StateMutex());
    ++States()[hivePath].connections;
}

void OpenHiveFiles::Closed(const std::string& hivePath) {
    std::lock_guard<std::mutex> hold(StateMutex());
    const auto found = States().find(hivePath);
    if (found == States().end() || --found->second.connections > 0) {
        return;
    }
    for (const auto& [path, descriptor] : found->second.kept) {
        close(descriptor);
    }
    for (const int descriptor : found->second.retired) {
        close(descriptor);
    }
    States().erase(found);
}

int OpenHiveFiles::Look(const std::string& hivePath, const std::string& path,
                        const std::function<void(int descriptor)>& look) {
    // Held through the look, so that no connection opens between a descriptor's open and close.
    std::lock_guard<std::mutex> hold(StateMutex());
    const auto found = States().find(hivePath);
    if (found == States().end()) {
        const int descriptor = OpenForLook(path);
        if (descriptor < 0) {
            return errno;
        }
        look(descriptor);
        close(descriptor);
        return 0;
    }
    const int descriptor = KeptDescriptor(found->second, path);
    if (descriptor < 0) {
        return errno;
    }
    look(descriptor);
    return 0;
}

}  // namespace Vorn::Registry
