/*
 * Writes a file under a user's rights so that its final name never shows a half-written state. The
 * path is checked and split into a plan first; then, with the user's rights taken on, missing
 * folders are made, the bytes go to a temporary neighbour, and a rename puts it in place.
 */
#include "libs/common/utils/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/application/log_hook.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

// Everything the writer needs, prepared before it runs.
struct WritePlan {
    std::vector<std::string> folders;  // every folder of the path, outermost first
    std::string temporary;
    std::string path;
    // Borrowed from the caller, whose vector must outlive the plan.
    const std::vector<uint8_t>* bytes = nullptr;
};

WritePlan MakePlan(const std::string& path, const std::vector<uint8_t>& bytes) {
    WritePlan plan;
    // The search starts past the leading slash, so the root is left out: "/home/ann/a.txt" gives
    // "/home" and "/home/ann".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        plan.folders.push_back(path.substr(0, slash));
    }
    plan.temporary = path + ".part";
    plan.path = path;
    plan.bytes = &bytes;
    return plan;
}

bool Carry(const WritePlan& plan) {
    for (const std::string& folder : plan.folders) {
        // A folder that already exists is no failure; the outermost must come first, since mkdir
        // makes one level only.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // A leftover temporary is emptied and reused, but a symbolic link under its name makes the
    // open fail.
    const int fd =
        open(plan.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    const uint8_t* data = plan.bytes->data();
    std::size_t left = plan.bytes->size();
    bool written = true;
    while (left > 0 && written) {
        // A write may take fewer bytes than asked, so the loop advances by what was taken.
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
    // The data is flushed before the rename, so that the final name is not given to contents that
    // have yet to reach the disk.
    written = written && fsync(fd) == 0;
    close(fd);
    if (!written || rename(plan.temporary.c_str(), plan.path.c_str()) != 0) {
        unlink(plan.temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteFileAsUser(const Vorn::Processes::SessionUser& user, const std::string& path,
                     const std::vector<uint8_t>& bytes) {
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    const WritePlan plan = MakePlan(path, bytes);
    bool succeeded = false;
    Vorn::Processes::RunWithUserRights(user, [&] { succeeded = Carry(plan); });
    if (!succeeded) {
        VORN_HOOK_LOG("libs::common::utils::WriteFileAsUser", 2)
            << "\"" << path << "\" could not be written as " << user.name;
    }
    return succeeded;
}

}  // namespace libs::common::utils
