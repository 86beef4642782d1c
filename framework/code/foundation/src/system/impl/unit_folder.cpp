/*
 * Keeps service units as files in one folder and maps failures to ServiceError codes, with 0 for
 * success. New text goes to a temporary file first, which Install or Replace then puts under the
 * final name, so a reader does not meet a half-written unit. Starting at boot is a separate
 * symbolic link in the target's wants folder. The methods that change files do not tell systemd:
 * Reload does that, and it must follow them for the change to take effect.
 */
#include "system/impl/unit_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "vorn/system/spawn_file_actions.h"
#include "vorn/system/win_service.h"

extern char** environ;

namespace Vorn {
namespace {

constexpr const char* kSystemUnitFolder = "/etc/systemd/system";
constexpr const char* kWantsFolder = "/multi-user.target.wants";

// `otherwise` is the caller's code for the errors that have no meaning of their own here, such as
// a full disk.
int ErrorFromErrno(int error, int otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return ServiceError::kAccessDenied;
        case ENOENT:
            return ServiceError::kServiceDoesNotExist;
        default:
            return otherwise;
    }
}

void RunSystemctl(std::vector<std::string> arguments) {
    // The program name goes in before the pointers are collected: inserting moves the strings and
    // would leave earlier pointers invalid.
    arguments.insert(arguments.begin(), "systemctl");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    SpawnFileActions actions;
    if (posix_spawnp(&pid, "systemctl", actions.Get(), nullptr, argv.data(), environ) == 0) {
        // Waiting reaps the child, so no zombie is left. Its exit status is dropped: callers do
        // not learn whether systemctl succeeded.
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

UnitFolder::UnitFolder() {
    const char* folder = std::getenv("VORN_SYSTEMD_UNIT_DIR");
    // A variable that is set but empty counts as unset.
    path_ = folder != nullptr && folder[0] != '\0' ? folder : kSystemUnitFolder;
}

std::string UnitFolder::UnitPath(const std::string& name) const {
    return path_ + "/" + name + ".service";
}

int UnitFolder::Read(const std::string& name, std::string& text) const {
    std::ifstream in(UnitPath(name), std::ios::binary);
    if (!in) {
        return ErrorFromErrno(errno, ServiceError::kReadFault);
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    return in.bad() ? ServiceError::kReadFault : 0;
}

int UnitFolder::WriteTemporary(const std::string& name, const std::string& text,
                               std::string& temporary) const {
    // The temporary lies in the unit folder itself because link() and rename() do not work across
    // file systems. Its random suffix keeps systemd from taking it for a unit. mkostemp fills in
    // the X's in place, so the caller gets the real name and must move or unlink it after success.
    temporary = path_ + "/." + name + ".service.XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return ErrorFromErrno(errno, ServiceError::kWriteFault);
    }
    // mkostemp creates the file with mode 0600; units are meant to be readable by everyone.
    bool written = fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (written && done < text.size()) {
        const ssize_t result = write(fd, text.data() + done, text.size() - done);
        // A short write goes on from `done`; an interrupted one is repeated with nothing added.
        written = result > 0 || (result < 0 && errno == EINTR);
        done += result > 0 ? static_cast<std::size_t>(result) : 0;
    }
    // The data reaches the disk before the file gets its final name, so a crash does not leave
    // that name on an empty file.
    written = written && fsync(fd) == 0;
    // close() and unlink() may change errno, so it is kept first.
    const int error = errno;
    close(fd);
    if (!written) {
        unlink(temporary.c_str());
        return ErrorFromErrno(error, ServiceError::kWriteFault);
    }
    return 0;
}

int UnitFolder::Install(const std::string& name, const std::string& text) const {
    std::string temporary;
    if (const int error = WriteTemporary(name, text, temporary)) {
        return error;
    }
    // link() refuses an existing target, so two installers never overwrite each other.
    const int result = link(temporary.c_str(), UnitPath(name).c_str());
    const int error = errno;
    // After a successful link() this removes the second name; the unit's file stays.
    unlink(temporary.c_str());
    if (result != 0) {
        return error == EEXIST ? ServiceError::kServiceExists
                               : ErrorFromErrno(error, ServiceError::kWriteFault);
    }
    return 0;
}

int UnitFolder::Replace(const std::string& name, const std::string& text) const {
    struct stat info {};
    // rename() would also create a unit that was not there, so a missing one is refused first, as
    // kServiceDoesNotExist.
    if (lstat(UnitPath(name).c_str(), &info) != 0) {
        return ErrorFromErrno(errno, ServiceError::kReadFault);
    }
    std::string temporary;
    if (const int error = WriteTemporary(name, text, temporary)) {
        return error;
    }
    if (rename(temporary.c_str(), UnitPath(name).c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return ErrorFromErrno(error, ServiceError::kWriteFault);
    }
    return 0;
}

int UnitFolder::SetStartsAtBoot(const std::string& name, bool atBoot) const {
    const std::string wants = path_ + kWantsFolder;
    const std::string link = wants + "/" + name + ".service";
    if (!atBoot) {
        // A missing link or wants folder means that the service already does not start at boot,
        // which is success.
        if (unlink(link.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
            return ErrorFromErrno(errno, ServiceError::kWriteFault);
        }
        return 0;
    }
    if (mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) {
        return ErrorFromErrno(errno, ServiceError::kWriteFault);
    }
    // An entry already under that name is left as it is and counts as success, so the call can be
    // repeated.
    if (symlink(UnitPath(name).c_str(), link.c_str()) != 0 && errno != EEXIST) {
        return ErrorFromErrno(errno, ServiceError::kWriteFault);
    }
    return 0;
}

int UnitFolder::Remove(const std::string& name) const {
    // The boot link goes first: if removing the unit then fails, no link is left pointing at
    // nothing.
    if (const int error = SetStartsAtBoot(name, false)) {
        return error;
    }
    if (unlink(UnitPath(name).c_str()) != 0) {
        return ErrorFromErrno(errno, ServiceError::kWriteFault);
    }
    return 0;
}

bool UnitFolder::ManagedBySystemd() const {
    struct stat info {};
    // The /run folder exists when systemd is the running init. With another unit folder set,
    // systemctl is not run, so the host's services stay untouched.
    return path_ == kSystemUnitFolder && stat("/run/systemd/system", &info) == 0;
}

void UnitFolder::RequestStop(const std::string& name) const {
    if (ManagedBySystemd()) {
        // With --no-block systemctl queues the stop and returns, so the service may still be
        // running afterwards.
        RunSystemctl({"stop", "--no-block", name + ".service"});
    }
}

void UnitFolder::Reload() const {
    if (ManagedBySystemd()) {
        RunSystemctl({"daemon-reload"});
    }
}

}  // namespace Vorn
