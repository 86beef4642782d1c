#include "system/impl/session_environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
        const bool inSession =
            ReadFirstLine(folder + "/sessionid").value_or("") == std::to_string(sessionId);
        if (leader != 0 && entry.pid == leader) {
            entry.nearness = Nearness::Leader;
        } else if (inSession && leader != 0 && lineage.parent == leader) {
            entry.nearness = Nearness::StartedByLeader;
        } else if (inSession) {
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

// The environment of a user that VORN_SESSION_UID named: this program's own as it started
// (Environment::StartingEnvironment), as it runs inside that user's desktop, with the home folder
// and names of the user's account, as a program started for the user gets them.
std::vector<std::string> NamedUserEnvironment(const std::optional<UserAccount>& account) {
    std::vector<std::string> entries;
    for (const std::string& text : Environment::StartingEnvironment()) {
        const bool accountVariable = text.compare(0, 5, "HOME=") == 0 ||
                                     text.compare(0, 5, "USER=") == 0 ||
                                     text.compare(0, 8, "LOGNAME=") == 0;
        if (!account || !accountVariable) {
            entries.push_back(text);
        }
    }
    if (account) {
        entries.push_back("HOME=" + account->home);
        entries.push_back("USER=" + account->name);
        entries.push_back("LOGNAME=" + account->name);
    }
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
                                                           const std::string& procFolder) {
    if (session.source == DesktopSession::Source::Named) {
        return NamedUserEnvironment(FindUserAccount(session.userId));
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
