#include "system/impl/session_environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

#include "system/impl/environment_block.h"
#include "system/impl/system_file.h"
#include "system/impl/user_account.h"
#include "vorn/string/string_util.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Linux {
namespace {

// An environment larger than this is not read whole; no real one comes near it.
constexpr std::size_t kMaxEnvironmentSize = 16 << 20;
constexpr std::size_t kMaxStatusSize = 64 * 1024;

// How near a process is to the session's leader; the nearest is tried first.
enum class Nearness { Leader, StartedByLeader, InSession, Elsewhere };

struct ProcessEntry {
    uint64_t pid = 0;
    Nearness nearness = Nearness::Elsewhere;
    uint64_t started = UINT64_MAX;  // clock ticks after boot; unknown ones last
};

std::optional<uint32_t> RealUserId(const std::string& statusText) {
    std::istringstream lines(statusText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream fields(line.substr(4));
            uint64_t uid = 0;
            if (fields >> uid && uid <= UINT32_MAX) {
                return static_cast<uint32_t>(uid);
            }
        }
    }
    return std::nullopt;
}

// The parent and the start time of a process from its /proc/<pid>/stat: after the name in
// parentheses come the state, the parent's id and, as the 20th field, the start time.
struct Lineage {
    uint64_t parent = 0;
    uint64_t started = UINT64_MAX;
};

Lineage ReadLineage(const std::string& statText) {
    Lineage lineage;
    const std::size_t nameEnd = statText.rfind(')');
    if (nameEnd == std::string::npos) {
        return lineage;
    }
    std::istringstream fields(statText.substr(nameEnd + 1));
    std::vector<std::string> values;
    for (std::string field; values.size() < 20 && fields >> field;) {
        values.push_back(field);
    }
    if (values.size() >= 2 && IsDigits(values[1])) {
        lineage.parent = std::stoull(values[1]);
    }
    if (values.size() == 20 && IsDigits(values[19])) {
        lineage.started = std::stoull(values[19]);
    }
    return lineage;
}

std::vector<ProcessEntry> ProcessesOfUser(uint32_t sessionId, uint32_t uid, uint32_t leader,
                                          const std::string& procFolder) {
    std::vector<ProcessEntry> processes;
    for (const auto& name : ListFolder(procFolder)) {
        if (name.empty() || name.size() > 10 || !IsDigits(name)) {
            continue;
        }
        const std::string folder = procFolder + "/" + name;
        const auto owner =
            RealUserId(ReadSystemFile(folder + "/status", kMaxStatusSize).value_or(""));
        if (!owner || *owner != uid) {
            continue;
        }
        ProcessEntry entry;
        entry.pid = std::stoull(name);
        const Lineage lineage =
            ReadLineage(ReadSystemFile(folder + "/stat", kMaxStatusSize).value_or(""));
        entry.started = lineage.started;
        if (leader != 0 && entry.pid == leader) {
            entry.nearness = Nearness::Leader;
        } else if (leader != 0 && lineage.parent == leader) {
            // Started by the leader, whatever its audit session: where the kernel keeps none (no
            // audit), no process is in the session by its number, and a display manager's session
            // would lose to the user's oldest process anywhere (a service manager, a sound server).
            entry.nearness = Nearness::StartedByLeader;
        } else if (ReadFirstLine(folder + "/sessionid").value_or("") == std::to_string(sessionId)) {
            entry.nearness = Nearness::InSession;
        }
        processes.push_back(entry);
    }
    std::sort(processes.begin(), processes.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
        return std::tie(a.nearness, a.started, a.pid) < std::tie(b.nearness, b.started, b.pid);
    });
    return processes;
}

// The NAME=value entries of a /proc/<pid>/environ block; anything without a name is no variable.
std::vector<std::string> EntriesOf(const std::string& block) {
    std::vector<std::string> entries;
    std::istringstream texts(block);
    for (std::string entry; std::getline(texts, entry, '\0');) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// The environment of a process while it runs as `uid`. Its folder is held open while both are
// read, so the owner read after the environment is that same process's, also when the process
// ended and its id went to another meanwhile. Nothing for a kernel thread, whose environment is
// empty.
std::optional<std::vector<std::string>> EnvironmentOfProcess(uint64_t pid, uint32_t uid,
                                                             const std::string& procFolder) {
    const std::string path = procFolder + "/" + std::to_string(pid);
    const int folder = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::nullopt;
    }
    const auto block = ReadSystemFileAt(folder, "environ", kMaxEnvironmentSize);
    const auto owner = RealUserId(ReadSystemFileAt(folder, "status", kMaxStatusSize).value_or(""));
    ::close(folder);
    if (!block || block->empty() || owner != uid) {
        return std::nullopt;
    }
    return EntriesOf(*block);
}

// Of this program's own environment, what is the desktop's for the user VORN_SESSION_UID names:
// where its display and its sound server are and how to be let in, the cursors the display's
// programs load (theme, size and where themes are found), and the language of the terminal the
// desktop's user started this program from. Everything else there is this program's own: its
// settings (VORN_*), the loader's, sudo's (SUDO_*), root's mail, its folder.
bool IsDesktopVariable(const std::string& name) {
    static const std::set<std::string> kDesktop = {"DISPLAY",      "XAUTHORITY",   "PULSE_SERVER",
                                                   "PULSE_COOKIE", "XCURSOR_PATH", "XCURSOR_THEME",
                                                   "XCURSOR_SIZE", "LANG",         "LANGUAGE"};
    return kDesktop.count(name) != 0 || name.compare(0, 3, "LC_") == 0;
}

// The display this program was handed (scripts/run hands the desktop's as VORN_DESKTOP_DISPLAY,
// a test its own) is the desktop's display, which the user's programs show on; set but empty, it
// says there is none. Nothing when it is not set.
std::optional<std::string> HandedDisplay(const std::vector<std::string>& own) {
    constexpr const char* kHanded = "VORN_DESKTOP_DISPLAY=";
    for (const std::string& text : own) {
        if (text.compare(0, std::strlen(kHanded), kHanded) == 0) {
            return text.substr(std::strlen(kHanded));
        }
    }
    return std::nullopt;
}

// The user's runtime folder and session bus where the user has them: the folder logind makes for
// the user, a folder (no link) of the user's own, and the bus's socket in it, of the user's own.
void AddRuntimeVariables(std::vector<std::string>& entries, uid_t uid,
                         const std::string& runtimeRoot) {
    const std::string folder = runtimeRoot + "/" + std::to_string(uid);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != uid) {
        return;
    }
    entries.push_back("XDG_RUNTIME_DIR=" + folder);
    const std::string bus = folder + "/bus";
    if (::lstat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == uid) {
        entries.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);
    }
}

// The environment of the user VORN_SESSION_UID names, as this program runs inside that user's
// desktop: the account's home folder, names and shell, the desktop's variables of this program's
// environment as it started (Environment::StartingEnvironment), and the user's runtime folder and
// session bus. An allow-list: a variable that is neither stays this program's own.
std::vector<std::string> NamedUserEnvironment(uid_t uid, const std::string& runtimeRoot) {
    std::vector<std::string> entries;
    if (const auto account = FindUserAccount(uid)) {
        entries.push_back("HOME=" + account->home);
        entries.push_back("USER=" + account->name);
        entries.push_back("LOGNAME=" + account->name);
        if (!account->shell.empty()) {
            entries.push_back("SHELL=" + account->shell);
        }
    }
    const std::vector<std::string> own = Environment::StartingEnvironment();
    const std::optional<std::string> handed = HandedDisplay(own);
    for (const std::string& text : own) {
        const std::string name = text.substr(0, text.find('='));
        if (IsDesktopVariable(name) && !(name == "DISPLAY" && handed)) {
            entries.push_back(text);
        }
    }
    if (handed && !handed->empty()) {
        entries.push_back("DISPLAY=" + *handed);
    }
    AddRuntimeVariables(entries, uid, runtimeRoot);
    return entries;
}

}  // namespace

std::vector<uint64_t> FindSessionProcesses(uint32_t sessionId, uint32_t uid, uint32_t leader,
                                           const std::string& procFolder) {
    std::vector<uint64_t> ids;
    for (const auto& process : ProcessesOfUser(sessionId, uid, leader, procFolder)) {
        ids.push_back(process.pid);
    }
    return ids;
}

std::optional<std::vector<std::string>> SessionEnvironment(const DesktopSession& session,
                                                           const std::string& procFolder,
                                                           const std::string& runtimeRoot) {
    if (session.source == DesktopSession::Source::Named) {
        return NamedUserEnvironment(session.userId, runtimeRoot);
    }
    for (uint64_t pid :
         FindSessionProcesses(session.sessionId, session.userId, session.leader, procFolder)) {
        if (auto environment = EnvironmentOfProcess(pid, session.userId, procFolder)) {
            return environment;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LookupSessionVariable(const std::string& name,
                                                 const std::optional<DesktopSession>& session,
                                                 const std::string& procFolder) {
    if (!session) {
        return std::nullopt;
    }
    const auto environment = SessionEnvironment(*session, procFolder);
    return LookupVariable(name, EnvironmentBlock(environment.value_or(std::vector<std::string>())),
                          [&session] {
                              const auto account = FindUserAccount(session->userId);
                              return account ? account->home : std::string();
                          });
}

}  // namespace Linux
}  // namespace Vorn
