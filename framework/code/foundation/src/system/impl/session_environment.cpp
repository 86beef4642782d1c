#include "system/impl/session_environment.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "system/impl/system_file.h"
#include "system/impl/user_account.h"
#include "vorn/string/string_util.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Linux {
namespace {

// An environment larger than this is not read whole; no real one comes near it.
constexpr std::size_t kMaxEnvironmentSize = 16 << 20;

struct ProcessEntry {
    uint64_t pid = 0;
    bool inSession = false;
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

std::vector<ProcessEntry> ProcessesOfUser(uint32_t sessionId, uint32_t uid,
                                          const std::string& procFolder) {
    std::vector<ProcessEntry> processes;
    for (const auto& name : ListFolder(procFolder)) {
        if (name.empty() || name.size() > 10 || !IsDigits(name)) {
            continue;
        }
        const std::string folder = procFolder + "/" + name;
        auto owner = RealUserId(ReadSystemFile(folder + "/status", 64 * 1024).value_or(""));
        if (!owner || *owner != uid) {
            continue;
        }
        ProcessEntry entry;
        entry.pid = std::stoull(name);
        entry.inSession =
            ReadFirstLine(folder + "/sessionid").value_or("") == std::to_string(sessionId);
        processes.push_back(entry);
    }
    std::sort(processes.begin(), processes.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
        return a.inSession != b.inSession ? a.inSession : a.pid < b.pid;
    });
    return processes;
}

// The environment of a user that VORN_SESSION_UID named: this program's own as it started
// (Environment::StartingEnvironment), as it runs inside that user's desktop, with the home folder
// and names of the user's account, as a program started for the user gets them.
EnvironmentBlock NamedUserEnvironment(const std::optional<UserAccount>& account) {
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
    return EnvironmentBlock(std::move(entries));
}

}  // namespace

std::vector<uint64_t> FindSessionProcesses(uint32_t sessionId, uint32_t uid,
                                           const std::string& procFolder) {
    std::vector<uint64_t> ids;
    for (const auto& process : ProcessesOfUser(sessionId, uid, procFolder)) {
        ids.push_back(process.pid);
    }
    return ids;
}

std::optional<EnvironmentBlock> ReadSessionEnvironment(uint32_t sessionId, uint32_t uid,
                                                       const std::string& procFolder) {
    for (uint64_t pid : FindSessionProcesses(sessionId, uid, procFolder)) {
        // Kernel threads and processes that ended meanwhile have nothing to read.
        auto block = ReadSystemFile(procFolder + "/" + std::to_string(pid) + "/environ",
                                    kMaxEnvironmentSize);
        if (block && !block->empty()) {
            return EnvironmentBlock::FromNulSeparated(*block);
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
    const auto account = FindUserAccount(session->userId);
    const auto block =
        session->source == DesktopSession::Source::Named
            ? std::optional<EnvironmentBlock>(NamedUserEnvironment(account))
            : ReadSessionEnvironment(session->sessionId, session->userId, procFolder);
    return LookupVariable(name, block ? *block : EnvironmentBlock({}),
                          [&account] { return account ? account->home : std::string(); });
}

}  // namespace Linux
}  // namespace Vorn
