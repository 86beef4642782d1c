#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// One login session of the machine (Vorn::SessionInfo: logind, else the login records): its id,
// connection state and station, and on request its user, the user's domain (the machine's name)
// and its times. Every request asks the system afresh.
class WinSession {
public:
    struct Record {
        uint32_t id = 0;
        uint32_t state = 0;  // Vorn::SessionInfo::State; 0 is active
        std::string name;    // the seat ("seat0") or, without one, the terminal ("pts/0")
    };

    // A session without a record answers id UINT32_MAX, state Down (8) and empty texts.
    WinSession() = default;
    explicit WinSession(std::unique_ptr<Record> record);
    WinSession(const WinSession& other);
    WinSession(WinSession&& other) noexcept = default;
    WinSession& operator=(const WinSession& other);
    WinSession& operator=(WinSession&& other) noexcept = default;
    ~WinSession();

    bool HasRecord() const { return record_ != nullptr; }
    uint32_t GetId() const;
    uint32_t GetState() const;
    std::string GetName() const;

    // The session's user and domain; empty when the session or its user cannot be found.
    std::string GetUserName() const;
    std::string GetDomain() const;
    // When the session began, in 100-nanosecond units since 1970; 0 when unknown. Linux keeps no
    // separate time of the last connection, so both give the logon time.
    int64_t GetConnectTime() const;
    int64_t GetLogonTime() const;

    // The sessions' ids, all or the active ones, in the system's order.
    static std::vector<uint32_t> GetSessionIds();
    static std::vector<uint32_t> GetActiveSessionIds();
    static std::vector<WinSession> GetActiveSessions();
    // The active session in front of the machine: on seat0, else on the console or a virtual
    // terminal (tty1, ...); empty when there is none.
    static std::shared_ptr<WinSession> GetActiveConsoleSession();
    static bool HasActiveSession();

private:
    std::unique_ptr<Record> record_;
};

}  // namespace Vorn
