#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace Vorn {
namespace Http {

// Why a request was refused.
enum class Refusal {
    None,
    UnknownPeer,         // the kernel could not name the peer's account
    PeerAccount,         // the peer's account may not use the server
    Host,                // the Host header names neither 127.0.0.1 nor localhost with the port
    Origin,              // the request comes from a web page
    TooManyConnections,  // the server, or the peer's account, has no place for another
};

const char* DescribeRefusal(Refusal refusal);

// Who may talk to the local server. The server changes what a privileged program does on the
// user's desktop, so only local programs of trusted accounts may use it, and web pages (which a
// browser lets reach 127.0.0.1) may not: a request must name the server itself in its Host header
// (against DNS rebinding) and must carry no Origin header.
//
// An account rule may take long to answer (the default one asks logind over the system bus), so
// the server asks it off its I/O threads, when a connection opens and again before each request
// and WebSocket text it serves on it; what needs no rule is answered at once. A push to a
// WebSocket asks on the pushing thread (the default rule answers from logind's kept answer, and
// waits for logind only right after logind told of a change), so that a connection whose account
// lost its right since it opened (the desktop's user changed) is sent nothing more.
class AccessPolicy {
public:
    using AccountRule = std::function<bool(std::uint32_t uid)>;
    // Marks a rule that only decides accounts other than root and the server's own.
    struct TrustOwnAccounts {};

    // The default rule: root, the server's own account, or the desktop's user
    // (FindDesktopSession), the one the program acts for.
    AccessPolicy();
    // `rule` decides every account.
    explicit AccessPolicy(AccountRule rule);
    // Root and the server's own account are let in without asking `rule`.
    AccessPolicy(TrustOwnAccounts, AccountRule rule);

    static bool DefaultAccountRule(std::uint32_t uid);

    // The answer when it needs no account rule; nothing when it does (CheckPeer).
    std::optional<Refusal> CheckPeerAtOnce(const std::optional<std::uint32_t>& uid) const;
    // The whole answer; may wait for the account rule.
    Refusal CheckPeer(const std::optional<std::uint32_t>& uid) const;
    // `host` and `origin` are null when the request has no such header.
    static Refusal CheckHeaders(const std::string* host, const std::string* origin,
                                std::uint16_t port);

    // Logs a refusal the first time this peer account is refused for this reason.
    void Report(Refusal refusal, const std::optional<std::uint32_t>& uid,
                const std::string& detail);

private:
    bool trustOwnAccounts_ = false;
    AccountRule rule_;
    std::mutex mutex_;
    std::set<std::pair<std::int64_t, int>> reported_;
};

}  // namespace Http
}  // namespace Vorn
