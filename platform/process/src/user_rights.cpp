#include "vorn/process/user_rights.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Processes {

namespace {

// The C library's set*id calls change every thread of the process; the raw system calls change
// the calling one alone. Real, effective and saved ids all change, so the thread cannot go back.
bool BecomeUser(const SessionUser& user) {
    return syscall(SYS_setgroups, user.groups.size(), user.groups.data()) == 0 &&
           syscall(SYS_setresgid, user.gid, user.gid, user.gid) == 0 &&
           syscall(SYS_setresuid, user.uid, user.uid, user.uid) == 0;
}

}  // namespace

bool RunWithUserRights(const SessionUser& user, const std::function<void()>& job) {
    if (geteuid() == user.uid && getegid() == user.gid) {
        job();
        return true;
    }
    bool becameUser = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        SetCurrentThreadName("UserRights");
        becameUser = BecomeUser(user);
        if (!becameUser) {
            return;
        }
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

PlainFileRead ReadUserFile(const SessionUser& user, const std::string& path, std::size_t limit,
                           std::string& text) {
    PlainFileRead outcome = PlainFileRead::Unusable;
    RunWithUserRights(user, [&] { outcome = ReadPlainFile(path, limit, text, FinalLink::Follow); });
    return outcome;
}

}  // namespace Processes
}  // namespace Vorn
