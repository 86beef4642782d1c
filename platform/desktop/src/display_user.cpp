/*
 * Runs a job as the user a display belongs to, switching ids only when they differ from the
 * program's effective ones.
 */
#include "display_user.h"

#include <unistd.h>

#include "vorn/application/log_hook.h"
#include "vorn/process/session_user.h"
#include "vorn/process/user_rights.h"

namespace Vorn {
namespace Desktop {

bool AsDisplayUser(const std::optional<uint32_t>& user, const std::function<void()>& job) {
    // True says that the job ran, not that it succeeded; the job must report its own result.
    if (!user || *user == geteuid()) {
        job();
        return true;
    }
    const auto account = Processes::DescribeUser(*user, {});
    if (!account) {
        VORN_HOOK_LOG("Vorn::Desktop::AsDisplayUser", LogFailure)
            << "no account of uid " << *user << " to reach its display as";
        return false;
    }
    return Processes::RunWithUserIdentity(*account, job);
}

}  // namespace Desktop
}  // namespace Vorn
