#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// One login session of the machine: from logind when it runs, else from the login records (utmpx).
class SessionInfo {
public:
    // Connection states; logind's "active" is Active, "online" Disconnected (logged on, not in
    // front), "closing" Down. Sessions from the login records are Active.
    enum State : uint32_t {
        Active = 0,
        Connected = 1,
        ConnectQuery = 2,
        Shadow = 3,
        Disconnected = 4,
        Idle = 5,
        Listen = 6,
        Reset = 7,
        Down = 8,
        Init = 9,
    };
    static constexpr uint32_t kNoUser = UINT32_MAX;

    SessionInfo(uint32_t id, uint32_t state, std::string station, uint32_t userId = kNoUser,
                int64_t logonTime = 0);

    // logind's numeric session names are the ids; other names ("c1") give their trailing number
    // with the top bit set. Sessions from the login records are numbered by their leader's pid.
    uint32_t GetId() const { return id_; }
    uint32_t GetState() const { return state_; }
    // The seat ("seat0") or, without one, the terminal ("pts/0").
    const std::string& GetStation() const { return station_; }
    // The uid of the session's user; kNoUser when unknown.
    uint32_t GetUserId() const { return userId_; }
    // When the session began, in 100-nanosecond units since 1970; 0 when unknown. logind keeps it
    // in its session file (REALTIME), the login records in the record.
    int64_t GetLogonTime() const { return logonTime_; }

    // Every session, in the order the system lists them; empty when they cannot be listed.
    static std::vector<std::unique_ptr<SessionInfo>> EnumerateAll();
    // The ids of the Active sessions of EnumerateAll, in the same order.
    static std::vector<uint32_t> EnumerateActive();
    // The live user sessions of a login-record file such as /var/run/utmp.
    static std::vector<std::unique_ptr<SessionInfo>> EnumerateLoginRecords(const std::string& file);
    // The id GetId gives a logind session of this name.
    static uint32_t IdOfLogindSession(const std::string& name);

private:
    uint32_t id_;
    uint32_t state_;
    std::string station_;
    uint32_t userId_;
    int64_t logonTime_;
};

}  // namespace Vorn
