/*
 * Lists the login sessions of the machine, from logind where it runs and from the utmpx login
 * records elsewhere. EnumerateAll chooses the source, and both paths build the same SessionInfo
 * objects, with logon times in units of 100 nanoseconds since 1970. EnumerateActive filters that
 * list down to ids. The login-record functions work on state shared by the whole process, so that
 * path holds a mutex and restores the default file when done. Failures show as an empty list or a
 * default field, not as an error.
 */
#include "vorn/system/session_info.h"

#include <pwd.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>
#include <utmpx.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "vorn/system/scope_guard.h"

namespace Vorn {

namespace {

// Marks the ids of sessions whose names are not plain numbers, so that "c2" and "2" do not get the
// same id.
constexpr uint32_t kNamedSessionBit = 0x80000000u;

// logind is running when it keeps its seat folder (the check sd-login(3) documents).
bool LogindRuns() {
    return ::sd_booted() > 0 && ::access("/run/systemd/seats/", F_OK) == 0;
}

// logind says "active" for a session in the foreground and "online" for one logged in but in the
// background. Other states, and null, count as Down.
uint32_t StateOf(const char* state) {
    const std::string text = state != nullptr ? state : "";
    if (text == "active") {
        return SessionInfo::Active;
    }
    if (text == "online") {
        return SessionInfo::Disconnected;
    }
    return SessionInfo::Down;
}

// Takes over a string that sd-login allocated.
std::string TakeString(char* text) {
    std::string result = text != nullptr ? text : "";
    std::free(text);
    return result;
}

constexpr int64_t kHundredNanosecondsPerMicrosecond = 10;

// logind's record of when the session began: the REALTIME line (microseconds since 1970) of its
// session file.
int64_t LogindLogonTime(const char* name) {
    const std::string file = std::string("/run/systemd/sessions/") + name;
    // The "e" opens the file close-on-exec, so child processes do not inherit it.
    FILE* stream = std::fopen(file.c_str(), "re");
    if (stream == nullptr) {
        // Zero stands for an unknown start, here and when no REALTIME line is found.
        return 0;
    }
    ScopeGuard close([stream] { std::fclose(stream); });
    char line[256];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // "REALTIME=1000000", one second after the start of 1970, gives 10000000.
        if (std::strncmp(line, "REALTIME=", 9) == 0) {
            return static_cast<int64_t>(std::strtoll(line + 9, nullptr, 10)) *
                   kHundredNanosecondsPerMicrosecond;
        }
    }
    return 0;
}

// A session can end between the listing and these queries. Each query that fails then leaves its
// default: no user, Down, an empty station or a time of 0.
std::unique_ptr<SessionInfo> DescribeLogindSession(const char* name) {
    uid_t uid = SessionInfo::kNoUser;
    if (::sd_session_get_uid(name, &uid) < 0) {
        uid = SessionInfo::kNoUser;
    }
    // Stays null if the query fails, which StateOf turns into Down and free ignores.
    char* state = nullptr;
    ::sd_session_get_state(name, &state);
    const uint32_t connection = StateOf(state);
    std::free(state);
    char* seat = nullptr;
    // The seat comes first; a session without one, such as a remote login, is described by its
    // terminal instead.
    std::string station = ::sd_session_get_seat(name, &seat) >= 0 ? TakeString(seat) : "";
    if (station.empty()) {
        char* tty = nullptr;
        station = ::sd_session_get_tty(name, &tty) >= 0 ? TakeString(tty) : "";
    }
    return std::make_unique<SessionInfo>(SessionInfo::IdOfLogindSession(name), connection, station,
                                         uid, LogindLogonTime(name));
}

std::vector<std::unique_ptr<SessionInfo>> EnumerateLogind() {
    std::vector<std::unique_ptr<SessionInfo>> sessions;
    char** names = nullptr;
    const int count = ::sd_get_sessions(&names);
    if (count < 0) {
        return sessions;
    }
    // sd-login hands over both the strings and the array, so both are freed, also when building
    // the list throws.
    ScopeGuard freeNames([names] {
        for (char** name = names; name != nullptr && *name != nullptr; ++name) {
            std::free(*name);
        }
        std::free(names);
    });
    for (int index = 0; index < count; ++index) {
        sessions.push_back(DescribeLogindSession(names[index]));
    }
    return sessions;
}

// The reentrant lookup keeps its strings in the local buffer, so only the number leaves the
// function. An unknown name and a failed lookup both give kNoUser.
uint32_t UserIdOf(const std::string& name) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return SessionInfo::kNoUser;
    }
    return found->pw_uid;
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists but
// belongs to someone else. Zero and negative ids are excluded because kill takes them as process
// groups.
bool ProcessRuns(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Fixed-size record fields are not always terminated.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // Stops at the first null or at N, so a field filled to its last byte is not read past its
    // end.
    size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

// The login-record functions keep one position in a process-wide file.
std::mutex& LoginRecordLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

SessionInfo::SessionInfo(uint32_t id, uint32_t state, std::string station, uint32_t userId,
                         int64_t logonTime)
    : id_(id),
      state_(state),
      station_(std::move(station)),
      userId_(userId),
      logonTime_(logonTime) {}

// Walks back over the digits at the end of the name and uses them as the number. "12" consists of
// digits only and gives 12; "c2" stops after the letter and gives 2 with the top bit set,
// 0x80000002.
uint32_t SessionInfo::IdOfLogindSession(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) {
        --digits;
    }
    const uint32_t number = static_cast<uint32_t>(std::strtoul(name.c_str() + digits, nullptr, 10));
    return digits == 0 ? number : (number | kNamedSessionBit);
}

std::vector<std::unique_ptr<SessionInfo>> SessionInfo::EnumerateAll() {
    if (LogindRuns()) {
        return EnumerateLogind();
    }
    return EnumerateLoginRecords(_PATH_UTMPX);
}

std::vector<uint32_t> SessionInfo::EnumerateActive() {
    std::vector<uint32_t> ids;
    for (const auto& session : EnumerateAll()) {
        if (session->GetState() == Active) {
            ids.push_back(session->GetId());
        }
    }
    return ids;
}

std::vector<std::unique_ptr<SessionInfo>> SessionInfo::EnumerateLoginRecords(
    const std::string& file) {
    std::vector<std::unique_ptr<SessionInfo>> sessions;
    // Taken before the restore guard is made, so it is released only after the default file is
    // back in place.
    std::lock_guard<std::mutex> hold(LoginRecordLock());
    if (::utmpxname(file.c_str()) != 0) {
        return sessions;
    }
    ScopeGuard restore([] {
        ::endutxent();
        ::utmpxname(_PATH_UTMPX);
    });
    ::setutxent();
    while (const utmpx* record = ::getutxent()) {
        // Records of sessions that ended without a logout entry are left out.
        if (record->ut_type != USER_PROCESS || !ProcessRuns(record->ut_pid)) {
            continue;
        }
        // 1 second and 500000 microseconds make 1500000 microseconds, or 15000000 units. The cast
        // comes first because the seconds field may be only 32 bits wide and the product would
        // overflow.
        const int64_t logonTime =
            (static_cast<int64_t>(record->ut_tv.tv_sec) * 1000000 + record->ut_tv.tv_usec) *
            kHundredNanosecondsPerMicrosecond;
        // The process id of the record serves as the session id. The state is Active because a
        // record is kept only while its process runs.
        sessions.push_back(std::make_unique<SessionInfo>(
            static_cast<uint32_t>(record->ut_pid), Active, FieldText(record->ut_line),
            UserIdOf(FieldText(record->ut_user)), logonTime));
    }
    return sessions;
}

}  // namespace Vorn
