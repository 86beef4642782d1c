#include "vorn/system/impersonation.h"

#include "thread_identity.h"
#include "vorn/system/session_info.h"

namespace Vorn {

namespace {

uint32_t UserOfFirstActiveSession() {
    for (const auto& session : SessionInfo::EnumerateAll()) {
        if (session->GetState() == SessionInfo::Active) {
            return session->GetUserId();
        }
    }
    return SessionInfo::kNoUser;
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
    impl_->Begin(UserOfFirstActiveSession());
}

Impersonation::Impersonation(uint32_t userId) : impl_(std::make_unique<Impl>()) {
    impl_->Begin(userId);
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
