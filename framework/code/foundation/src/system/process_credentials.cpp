/*
 * Extracts the effective ids and the groups of a process from its status file. ReadWholeFile
 * collects the text, FieldNumbers picks the numbers of one line, and ReadProcessCredentials fills
 * the result only after the needed lines have been found, so a failure leaves the caller's
 * structure unchanged.
 */
#include "process_credentials.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "vorn/system/win_handle.h"

namespace Vorn {

namespace {

std::error_code LastError() {
    return std::error_code(errno, std::system_category());
}

// Appends to text instead of replacing it, which the leading newline in ReadProcessCredentials
// depends on.
std::error_code ReadWholeFile(int folder, const char* name, std::string& text) {
    WinHandle file(::openat(folder, name, O_RDONLY | O_CLOEXEC));
    if (file.IsInvalid()) {
        return LastError();
    }
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(file.Get(), chunk, sizeof(chunk));
        // A signal interrupted the read before any data came, so it is tried again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return LastError();
        }
        if (count == 0) {
            return std::error_code();
        }
        text.append(chunk, static_cast<size_t>(count));
    }
}

// The numbers that follow "Name:" on the status line of that name.
bool FieldNumbers(const std::string& status, const std::string& name,
                  std::vector<unsigned long>& numbers) {
    // The newline in the label ties the match to the start of a line.
    const std::string label = "\n" + name + ":";
    const size_t at = status.find(label);
    if (at == std::string::npos) {
        return false;
    }
    // The search starts one past the label's own newline. If the last line has no newline, the
    // length becomes huge and substr stops at the end of the text.
    const size_t lineEnd = status.find('\n', at + 1);
    std::istringstream line(status.substr(at + label.size(), lineEnd - at - label.size()));
    unsigned long value = 0;
    // "Uid: 1000 0 0 0" yields 1000, 0, 0 and 0, so the effective id is 0. A line without numbers
    // yields none and still counts as found.
    while (line >> value) {
        numbers.push_back(value);
    }
    return true;
}

}  // namespace

std::error_code ReadProcessCredentials(int procFolder, ProcessCredentials& credentials) {
    // openat gives one negative value, AT_FDCWD, the meaning of the current directory, so negative
    // descriptors are stopped here.
    if (procFolder < 0) {
        return std::error_code(EBADF, std::system_category());
    }
    // Lets FieldNumbers find a field on the first line as well.
    std::string status = "\n";
    if (auto error = ReadWholeFile(procFolder, "status", status)) {
        return error;
    }
    std::vector<unsigned long> pid;
    std::vector<unsigned long> uids;
    std::vector<unsigned long> gids;
    std::vector<unsigned long> groups;
    // The second number of the Uid and Gid lines is the effective id.
    if (!FieldNumbers(status, "Tgid", pid) || pid.empty() || !FieldNumbers(status, "Uid", uids) ||
        uids.size() < 2 || !FieldNumbers(status, "Gid", gids) || gids.size() < 2 ||
        !FieldNumbers(status, "Groups", groups)) {
        // Groups may be empty, since a process need not have supplementary groups; the other three
        // lines must carry their numbers.
        return std::error_code(EPROTO, std::system_category());
    }
    credentials.pid = static_cast<pid_t>(pid[0]);
    credentials.uid = static_cast<uid_t>(uids[1]);
    credentials.gid = static_cast<gid_t>(gids[1]);
    credentials.groups.assign(groups.begin(), groups.end());
    return std::error_code();
}

}  // namespace Vorn
