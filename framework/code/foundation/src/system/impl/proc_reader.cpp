/*
 * Reads process facts from /proc and converts kernel start ticks to absolute time.
 * EnumerateProcEntries walks the numeric folders and hands each to ReadProcEntry, which parses the
 * stat line, adds the login session and takes the name from the executable link where that can be
 * read. A process that disappears on the way yields no entry. The tick rate and the boot time are
 * read once, on first use, and kept for the life of the program.
 */
#include "system/impl/proc_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "vorn/string/string_util.h"

namespace Vorn {
namespace {

constexpr const char* kDeletedMark = " (deleted)";
constexpr unsigned long kNoLoginSession = 4294967295UL;

std::string ProcFile(std::uint32_t id, const char* file) {
    return "/proc/" + std::to_string(id) + "/" + file;
}

// Plain reads: a process may end while its files are read, and that must give "gone", not an
// exception from a stream.
std::optional<std::string> ReadWhole(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    ssize_t count = 0;
    // An interrupted read appends zero bytes and is tried again. The loop ends with count 0 at end
    // of file or negative on a real error, in which case the part already read is discarded.
    while ((count = read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        content.append(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    close(fd);
    if (count < 0) {
        return std::nullopt;
    }
    return content;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel keeps only the first 15 bytes of the executable's name as "comm". When the
// executable itself may not be inspected (another account's process), the first command-line
// word gives the whole name if it agrees with those bytes.
std::string NameWithoutExecutable(std::uint32_t id, const std::string& comm) {
    const auto cmdline = ReadWhole(ProcFile(id, "cmdline"));
    if (cmdline && !cmdline->empty()) {
        // Command-line words are separated by NUL bytes. For a comm of "systemd-journal", exactly
        // 15 bytes, a first word ending in "/systemd-journald" gives the full name; a process that
        // rewrote its command line fails the prefix test and keeps comm.
        const std::string first = BaseName(cmdline->substr(0, cmdline->find('\0')));
        if (!comm.empty() && StartsWith(first, comm)) {
            return first;
        }
    }
    return comm;
}

std::uint64_t ClockTicksPerSecond() {
    static const long ticks = sysconf(_SC_CLK_TCK);
    // The fallback also keeps the divisor in StartTicksToUnixTime above zero.
    return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
}

std::int64_t BootTimeSeconds() {
    static const std::int64_t bootTime = [] {
        std::istringstream in(ReadWhole("/proc/stat").value_or(std::string()));
        std::string word;
        while (in >> word) {
            if (word == "btime") {
                std::int64_t seconds = 0;
                in >> seconds;
                return seconds;
            }
        }
        // Without a btime entry the boot time is 0, so start times then count from 1970 instead of
        // from the real boot.
        return std::int64_t{0};
    }();
    return bootTime;
}

}  // namespace

std::optional<ProcEntry> ReadProcEntry(std::uint32_t id) {
    const auto stat = ReadWhole(ProcFile(id, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    // "pid (comm) state ppid ..." where comm may itself hold blanks and parentheses.
    const auto open = stat->find('(');
    const auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcEntry entry;
    entry.id = id;
    std::istringstream rest(stat->substr(close + 1));
    std::string field;
    rest >> field >> entry.parentId;  // state, ppid
    // State and ppid were fields 3 and 4. This drops fields 5 to 21, seventeen words, so that the
    // next extraction lands on field 22.
    for (int skipped = 5; skipped <= 21 && rest >> field; ++skipped) {
    }
    rest >> entry.startTicks;  // field 22
    // A failed extraction leaves the stream failed, so this one test covers every field read
    // above, including a line that is too short.
    if (!rest) {
        return std::nullopt;
    }
    // If sessionid cannot be read, the entry keeps its default of 0xFFFFFFFF, which differs from
    // the 0 given to services.
    if (const auto session = ReadWhole(ProcFile(id, "sessionid"))) {
        // Outside every login session (a service) counts as session 0, as services have there.
        const unsigned long number = std::strtoul(session->c_str(), nullptr, 10);
        entry.sessionId = number == kNoLoginSession ? 0 : static_cast<std::uint32_t>(number);
    }
    const std::string path = ReadImagePath(id);
    entry.name = path.empty() ? NameWithoutExecutable(id, stat->substr(open + 1, close - open - 1))
                              : BaseName(path);
    return entry;
}

void EnumerateProcEntries(const std::function<bool(const ProcEntry&)>& visit) {
    DIR* folder = opendir("/proc");
    if (folder == nullptr) {
        return;
    }
    while (const dirent* item = readdir(folder)) {
        if (!IsDigits(item->d_name) || item->d_name[0] == '\0') {
            continue;
        }
        const auto entry =
            ReadProcEntry(static_cast<std::uint32_t>(std::strtoul(item->d_name, nullptr, 10)));
        // A process that ended since readdir is passed over without stopping the listing; only a
        // false from visit stops it.
        if (entry && !visit(*entry)) {
            break;
        }
    }
    closedir(folder);
}

std::string ReadImagePath(std::uint32_t id) {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(ProcFile(id, "exe").c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target without an error and adds no terminator. A result that fills the
    // buffer may be cut, so it counts as unreadable; 4095 bytes is the longest path accepted.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    // The kernel adds this mark to the link target once the executable has been unlinked, for
    // example by an update while it runs. Without it the path and the name taken from it stay
    // comparable.
    if (EndsWith(buffer, kDeletedMark)) {
        buffer.resize(buffer.size() - std::string(kDeletedMark).size());
    }
    return buffer;
}

std::int64_t StartTicksToUnixTime(std::uint64_t startTicks) {
    constexpr std::int64_t kUnitsPerSecond = 10000000;
    const std::uint64_t perSecond = ClockTicksPerSecond();
    // Whole seconds and the remainder are scaled apart, so the full tick count is never multiplied
    // by ten million. At 100 ticks per second, 12345 ticks give 123 * 10000000 + 45 * 10000000 /
    // 100 = 1234500000 units, or 123.45 seconds after boot.
    return BootTimeSeconds() * kUnitsPerSecond +
           static_cast<std::int64_t>(startTicks / perSecond) * kUnitsPerSecond +
           static_cast<std::int64_t>(startTicks % perSecond) * kUnitsPerSecond /
               static_cast<std::int64_t>(perSecond);
}

}  // namespace Vorn
