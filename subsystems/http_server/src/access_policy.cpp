/*
 * Decides whether a peer account and a request's headers are acceptable, and logs refusals without
 * repeating them. CheckPeer first takes the answer CheckPeerAtOnce can give and calls the account
 * rule only when there is none, so a caller that must not block can use the first step alone. The
 * header check needs no object state. The mutex guards just the set of logged refusals; the rule
 * runs without it, so several threads may be inside the rule at once.
 */
#include "access_policy.h"

#include <unistd.h>

#include "vorn/application/log_hook.h"
#include "vorn/string/string_util.h"
#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Http {
namespace {

// Bounds the memory of refusals already logged, whatever a peer tries.
constexpr std::size_t kMostReportedPeers = 1024;

bool IsOwnAccount(std::uint32_t uid) {
    // The effective uid counts: a process started by uid 1000 but running as root takes only uid 0
    // for its own account.
    return uid == 0 || uid == geteuid();
}

bool IsDesktopUser(std::uint32_t uid) {
    const auto session = FindDesktopSession();
    return session && session->userId == uid;
}

}  // namespace

const char* DescribeRefusal(Refusal refusal) {
    switch (refusal) {
        case Refusal::None:
            return "accepted";
        case Refusal::UnknownPeer:
            return "peer account unknown";
        case Refusal::PeerAccount:
            return "peer account not allowed";
        case Refusal::Host:
            return "Host header does not name this server";
        case Refusal::Origin:
            return "request from a web page (Origin header)";
        case Refusal::TooManyConnections:
            return "too many connections open";
    }
    // The switch has no default, so that a compiler can warn of an enumerator without a text; this
    // line serves values outside the enum.
    return "refused";
}

// Gives the same verdicts as DefaultAccountRule, but split in two, so that root and the own
// account are answered without looking up the desktop session.
AccessPolicy::AccessPolicy() : AccessPolicy(TrustOwnAccounts{}, &IsDesktopUser) {}

AccessPolicy::AccessPolicy(AccountRule rule) : rule_(std::move(rule)) {}

AccessPolicy::AccessPolicy(TrustOwnAccounts, AccountRule rule)
    : trustOwnAccounts_(true), rule_(std::move(rule)) {}

bool AccessPolicy::DefaultAccountRule(std::uint32_t uid) {
    return IsOwnAccount(uid) || IsDesktopUser(uid);
}

std::optional<Refusal> AccessPolicy::CheckPeerAtOnce(
    const std::optional<std::uint32_t>& uid) const {
    if (!uid) {
        return Refusal::UnknownPeer;
    }
    if (trustOwnAccounts_ && IsOwnAccount(*uid)) {
        return Refusal::None;
    }
    // An empty std::function throws when called, so without a rule the account is refused here and
    // CheckPeer can call rule_ unchecked.
    if (!rule_) {
        return Refusal::PeerAccount;
    }
    return std::nullopt;
}

Refusal AccessPolicy::CheckPeer(const std::optional<std::uint32_t>& uid) const {
    if (const auto answer = CheckPeerAtOnce(uid)) {
        return *answer;
    }
    return rule_(*uid) ? Refusal::None : Refusal::PeerAccount;
}

Refusal AccessPolicy::CheckHeaders(const std::string* host, const std::string* origin,
                                   std::uint16_t port) {
    // The header's presence is enough, whatever its value, even an empty one.
    if (origin) {
        return Refusal::Origin;
    }
    const std::string suffix = ":" + std::to_string(port);
    if (!host || !(EqualsIgnoreCase(*host, "127.0.0.1" + suffix) ||
                   EqualsIgnoreCase(*host, "localhost" + suffix))) {
        return Refusal::Host;
    }
    return Refusal::None;
}

void AccessPolicy::Report(Refusal refusal, const std::optional<std::uint32_t>& uid,
                          const std::string& detail) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reported_.size() >= kMostReportedPeers) {
            return;
        }
        // Widening to 64 bits keeps -1, the unknown peer, apart from every uid: 4294967295 stays
        // positive. A pair already in the set has been logged before.
        if (!reported_
                 .emplace(uid ? static_cast<std::int64_t>(*uid) : -1, static_cast<int>(refusal))
                 .second) {
            return;
        }
    }
    VORN_HOOK_LOG("Vorn::Http::AccessPolicy", LogFailure)
        << "refused a request of uid " << (uid ? std::to_string(*uid) : std::string("unknown"))
        << ": " << DescribeRefusal(refusal) << (detail.empty() ? "" : " (" + detail + ")");
}

}  // namespace Http
}  // namespace Vorn
