#include "vorn/system/impersonation.h"

#include "process_credentials.h"
#include "thread_identity.h"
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

struct Impersonation::Impl {
    ThreadIdentity identity;

    void Begin(uint32_t userId) {
        gid_t group = 0;
        std::vector<gid_t> groups;
        if (userId != SessionInfo::kNoUser && GroupsOfUser(userId, group, groups)) {
            identity.SwitchTo(userId, group, groups);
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
        impl_->identity.SwitchTo(credentials.uid, credentials.gid, credentials.groups);
    }
}

Impersonation::~Impersonation() {
    Revert();
}

bool Impersonation::IsImpersonating() const {
    return impl_->identity.IsSwitched();
}

void Impersonation::Revert() {
    impl_->identity.Restore();
}

}  // namespace Vorn
