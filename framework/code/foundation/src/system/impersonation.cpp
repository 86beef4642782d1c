#include "vorn/system/impersonation.h"

#include <optional>
#include <vector>

#include "process_credentials.h"
#include "vorn/identity/account_identity.h"
#include "vorn/identity/file_system_identity.h"
#include "vorn/system/desktop_session.h"
#include "vorn/system/session_info.h"
#include "vorn/system/win_token.h"

namespace Vorn {

namespace {

uint32_t DesktopUser() {
    const auto session = FindDesktopSession();
    return session ? session->userId : SessionInfo::kNoUser;
}

}  // namespace

// The thread's identity is the framework's one mechanism for acting with another account's
// rights (AccountIdentity), which counts the thread among those that keep the process dumpable.
struct Impersonation::Impl {
    std::optional<AccountIdentity> identity;

    void Begin(uint32_t userId) {
        gid_t group = 0;
        std::vector<gid_t> groups;
        if (userId != SessionInfo::kNoUser && GroupsOfUser(userId, group, groups)) {
            Become(userId, group, groups);
        }
    }

    void Become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
        identity.emplace(uid, gid, groups, IdentityReach::Effective);
        if (!identity->Taken()) {
            identity.reset();  // nothing of a half switch stays
        }
    }
};

Impersonation::Impersonation() : impl_(std::make_unique<Impl>()) {
    impl_->Begin(DesktopUser());
}

Impersonation::Impersonation(uint32_t userId) : impl_(std::make_unique<Impl>()) {
    impl_->Begin(userId);
}

Impersonation::Impersonation(const WinToken& token) : impl_(std::make_unique<Impl>()) {
    ProcessCredentials credentials;
    if (!ReadProcessCredentials(token.Get(), credentials)) {
        impl_->Become(credentials.uid, credentials.gid, credentials.groups);
    }
}

Impersonation::~Impersonation() {
    Revert();
}

bool Impersonation::IsImpersonating() const {
    return impl_->identity.has_value();
}

void Impersonation::Revert() {
    impl_->identity.reset();
}

}  // namespace Vorn
