/*
 * Runs work under a session user's ids, so that the kernel applies that user's permissions to it.
 * RunWithUserRights uses a short-lived thread and the file-system ids, RunWithUserIdentity the
 * calling thread and the effective ids; the folder check and the file read build on the first.
 * Either one calls the job directly when the ids match already, and returns false, the job not
 * run, when they cannot be taken on.
 */
#include "vorn/process/user_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "vorn/application/log_hook.h"
#include "vorn/identity/account_identity.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Processes {

// Blocks until the job is done, so the job may capture the caller's locals by reference.
bool RunWithUserRights(const SessionUser& user, const std::function<void()>& job) {
    if (geteuid() == user.uid && getegid() == user.gid) {
        job();
        return true;
    }
    bool becameUser = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        SetCurrentThreadName("UserRights");
        const AccountIdentity identity(user.uid, user.gid, user.groups, IdentityReach::FileSystem);
        becameUser = identity.Taken();
        if (!becameUser) {
            return;
        }
        // An exception that left the thread's function would end the process through
        // std::terminate; it is kept here and rethrown in the caller after the join.
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!becameUser) {
        VORN_HOOK_LOG("Vorn::Processes::RunWithUserRights", LogFailure)
            << "cannot take on the ids of " << user.name << " (" << user.uid << ")";
    }
    return becameUser;
}

bool RunWithUserIdentity(const SessionUser& user, const std::function<void()>& job) {
    if (geteuid() == user.uid && getegid() == user.gid) {
        job();
        return true;
    }
    bool becameUser = false;
    {
        // Lives for this block alone; an exception from the job also unwinds through it.
        const AccountIdentity identity(user.uid, user.gid, user.groups, IdentityReach::Effective);
        becameUser = identity.Taken();
        if (becameUser) {
            job();
        }
    }
    // Logged with the thread's own ids back: the log's files are not the user's.
    if (!becameUser) {
        VORN_HOOK_LOG("Vorn::Processes::RunWithUserIdentity", LogFailure)
            << "cannot take on the ids of " << user.name << " (" << user.uid << ")";
    }
    return becameUser;
}

bool UserCanEnter(const SessionUser& user, const std::string& folder) {
    // Stays false when the user's ids cannot be taken on, as the job does not run then.
    bool enterable = false;
    RunWithUserRights(user, [&] {
        struct stat status {};
        // AT_EACCESS: the file-system ids decide; access() would ask the real ones, root's.
        enterable = stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                    faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0;
    });
    return enterable;
}

PlainFileRead ReadUserFile(const SessionUser& user, const std::string& path, std::size_t limit,
                           std::string& text) {
    // The answer when the job never runs.
    PlainFileRead outcome = PlainFileRead::Unusable;
    RunWithUserRights(user, [&] { outcome = ReadPlainFile(path, limit, text, FinalLink::Follow); });
    return outcome;
}

}  // namespace Processes
}  // namespace Vorn
