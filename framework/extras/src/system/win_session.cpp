/*
 * Describes login sessions and finds the active ones, including the one at the machine's own
 * screen. A WinSession holds a snapshot of id, state and station name, taken when the sessions
 * were listed. User, domain and logon time are not in it: each call lists the sessions again and
 * searches by id, so they can become empty or 0 once the session has ended. A WinSession without a
 * record answers with fixed defaults.
 */
#include "vorn/extras/system/win_session.h"

#include <cctype>

#include "system/session_source.h"
#include "vorn/system/session_info.h"
#include "vorn/system/win_sid.h"

namespace Vorn {

namespace {

constexpr uint32_t kNoSessionId = UINT32_MAX;

std::unique_ptr<WinSession::Record> RecordOf(const SessionInfo& session) {
    auto record = std::make_unique<WinSession::Record>();
    record->id = session.GetId();
    record->state = session.GetState();
    record->name = session.GetStation();
    return record;
}

// The session's current entry; null when it is gone.
std::unique_ptr<SessionInfo> FindSession(uint32_t id) {
    for (auto& session : Linux::ListSessions()) {
        if (session->GetId() == id) {
            // The move takes the entry out of the temporary list; the others are destroyed with
            // it.
            return std::move(session);
        }
    }
    return nullptr;
}

// Null when the session has no record, has ended or has no user, which GetUserName and GetDomain
// turn into an empty string.
std::shared_ptr<WinSID::Account> AccountOf(const WinSession& session) {
    if (!session.HasRecord()) {
        return nullptr;
    }
    auto found = FindSession(session.GetId());
    // kNoUser is a marker and not a real user id, so it must not reach the account lookup.
    if (!found || found->GetUserId() == SessionInfo::kNoUser) {
        return nullptr;
    }
    return WinSID::LookupAccount(WinSID::FromUserId(found->GetUserId())).second;
}

// Accepts "console" and "tty" followed by digits only: "tty2" passes, while "tty" fails for its
// length and "ttyS0" at the "S".
bool IsVirtualTerminal(const std::string& station) {
    if (station == "console") {
        return true;
    }
    if (station.size() <= 3 || station.compare(0, 3, "tty") != 0) {
        return false;
    }
    for (size_t index = 3; index < station.size(); ++index) {
        if (!std::isdigit(static_cast<unsigned char>(station[index]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

WinSession::WinSession(std::unique_ptr<Record> record) : record_(std::move(record)) {}

// Copies the record itself, so two sessions do not share one; a session without a record gives
// another without one.
WinSession::WinSession(const WinSession& other)
    : record_(other.record_ ? std::make_unique<Record>(*other.record_) : nullptr) {}

WinSession& WinSession::operator=(const WinSession& other) {
    if (this != &other) {
        record_ = other.record_ ? std::make_unique<Record>(*other.record_) : nullptr;
    }
    return *this;
}

WinSession::~WinSession() = default;

uint32_t WinSession::GetId() const {
    return record_ ? record_->id : kNoSessionId;
}

uint32_t WinSession::GetState() const {
    // A session without a record counts as Down, so it cannot be taken for an active one.
    return record_ ? record_->state : static_cast<uint32_t>(SessionInfo::Down);
}

std::string WinSession::GetName() const {
    return record_ ? record_->name : std::string();
}

std::string WinSession::GetUserName() const {
    auto account = AccountOf(*this);
    return account ? account->user : std::string();
}

std::string WinSession::GetDomain() const {
    auto account = AccountOf(*this);
    return account ? account->domain : std::string();
}

int64_t WinSession::GetConnectTime() const {
    // The logon time stands for the connect time too; the two are equal as long as the session
    // lasts.
    return GetLogonTime();
}

int64_t WinSession::GetLogonTime() const {
    auto found = record_ ? FindSession(record_->id) : nullptr;
    return found ? found->GetLogonTime() : 0;
}

std::vector<uint32_t> WinSession::GetSessionIds() {
    std::vector<uint32_t> ids;
    for (const auto& session : Linux::ListSessions()) {
        ids.push_back(session->GetId());
    }
    return ids;
}

std::vector<uint32_t> WinSession::GetActiveSessionIds() {
    std::vector<uint32_t> ids;
    for (const WinSession& session : GetActiveSessions()) {
        ids.push_back(session.GetId());
    }
    return ids;
}

std::vector<WinSession> WinSession::GetActiveSessions() {
    std::vector<WinSession> sessions;
    for (const auto& session : Linux::ListSessions()) {
        // The state is tested on the fresh entry, so the records returned here start out as Active
        // but do not follow later changes.
        if (session->GetState() == SessionInfo::Active) {
            sessions.emplace_back(RecordOf(*session));
        }
    }
    return sessions;
}

std::shared_ptr<WinSession> WinSession::GetActiveConsoleSession() {
    const std::vector<WinSession> active = GetActiveSessions();
    // Two passes make "seat0" win wherever it stands in the list: with "tty2" before "seat0", the
    // result is still "seat0". The terminals are tried only when there is no active "seat0".
    for (const WinSession& session : active) {
        if (session.GetName() == "seat0") {
            return std::make_shared<WinSession>(session);
        }
    }
    for (const WinSession& session : active) {
        if (IsVirtualTerminal(session.GetName())) {
            return std::make_shared<WinSession>(session);
        }
    }
    // Active sessions on other stations, such as remote ones, are not the console, so this can be
    // null while HasActiveSession is true.
    return nullptr;
}

bool WinSession::HasActiveSession() {
    return !GetActiveSessionIds().empty();
}

}  // namespace Vorn
