#include "vorn/process/session_user.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "vorn/system/desktop_session.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Processes {

namespace {

// An environment larger than this is not read; no real one comes near it.
constexpr std::size_t kMaxEnvironment = 4 << 20;

std::string ReadFile(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (file && text.size() <= limit) {
        file.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    return text.size() > limit ? std::string() : text;
}

std::optional<uid_t> RealUid(const std::string& status) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long uid = 0;
            if (fields >> uid) {
                return static_cast<uid_t>(uid);
            }
        }
    }
    return std::nullopt;
}

void SetVariable(std::vector<std::string>& environment, const std::string& name,
                 const std::string& value) {
    const std::string prefix = name + "=";
    environment.erase(
        std::remove_if(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }),
        environment.end());
    environment.push_back(prefix + value);
}

bool HasVariable(const std::vector<std::string>& environment, const std::string& name) {
    return std::any_of(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
}

std::mutex lookupMutex;

SessionUserLookup& ReplacedLookup() {
    static SessionUserLookup lookup;
    return lookup;
}

}  // namespace

std::string EnvironmentValue(const SessionUser& user, const std::string& name,
                             const std::string& fallback) {
    const std::string prefix = name + "=";
    for (const std::string& entry : user.environment) {
        if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return fallback;
}

std::optional<SessionUser> DescribeUser(uid_t uid, std::vector<std::string> environment) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    SessionUser user;
    user.uid = uid;
    user.gid = entry.pw_gid;
    user.name = entry.pw_name;
    user.home = entry.pw_dir;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    user.groups = groups;
    SetVariable(environment, "HOME", user.home);
    SetVariable(environment, "USER", user.name);
    SetVariable(environment, "LOGNAME", user.name);
    if (!HasVariable(environment, "PATH")) {
        environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    }
    user.environment = std::move(environment);
    return user;
}

std::vector<std::string> ReadSessionEnvironment(uint32_t sessionId, uid_t uid,
                                                const std::string& procFolder) {
    struct Candidate {
        bool inSession;
        unsigned long pid;
    };
    std::vector<Candidate> candidates;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.size() > 10 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const auto owner = RealUid(ReadFile(entry.path() / "status", 64 * 1024));
        if (!owner || *owner != uid) {
            continue;
        }
        std::string session = ReadFile(entry.path() / "sessionid", 64);
        candidates.push_back({session == std::to_string(sessionId), std::stoul(name)});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.inSession != b.inSession ? a.inSession : a.pid < b.pid;
    });
    for (const Candidate& candidate : candidates) {
        const std::string block = ReadFile(
            procFolder + "/" + std::to_string(candidate.pid) + "/environ", kMaxEnvironment);
        if (block.empty()) {
            continue;  // a kernel thread, or a process that ended meanwhile
        }
        std::vector<std::string> environment;
        std::istringstream entries(block);
        for (std::string entry; std::getline(entries, entry, '\0');) {
            if (entry.find('=') != std::string::npos) {
                environment.push_back(entry);
            }
        }
        return environment;
    }
    return {};
}

void SetSessionUserLookup(SessionUserLookup lookup) {
    std::lock_guard<std::mutex> lock(lookupMutex);
    ReplacedLookup() = std::move(lookup);
}

std::optional<SessionUser> CurrentSessionUser() {
    SessionUserLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex);
        lookup = ReplacedLookup();
    }
    if (lookup) {
        return lookup();
    }
    const auto session = FindDesktopSession();
    if (!session) {
        return std::nullopt;
    }
    // A user named by VORN_SESSION_UID is this program's own session's (the run script starts the
    // program inside the user's desktop).
    return DescribeUser(session->userId,
                        session->source == DesktopSession::Source::Named
                            ? Vorn::Environment::StartingEnvironment()
                            : ReadSessionEnvironment(session->sessionId, session->userId));
}

}  // namespace Processes
}  // namespace Vorn
