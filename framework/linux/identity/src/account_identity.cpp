#include "vorn/identity/account_identity.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "thread_credentials.h"
#include "vorn/logger/logger.h"

namespace Vorn {

namespace Credentials = ThreadCredentials;

namespace {

// Every change of a thread's effective or file-system ids makes the whole process non-dumpable,
// the kernel's guard for a program that changes identity; left so, the process could never write
// a core or be inspected again. The first thread to switch notes the setting, the last to come
// back restores it.
std::mutex dumpableMutex;
int switchedThreads = 0;
int dumpableBefore = -1;

void NoteSwitch() {
    std::lock_guard<std::mutex> lock(dumpableMutex);
    if (switchedThreads++ == 0) {
        dumpableBefore = prctl(PR_GET_DUMPABLE);
    }
}

void NoteReturn() {
    std::lock_guard<std::mutex> lock(dumpableMutex);
    if (--switchedThreads == 0 && dumpableBefore >= 0) {
        prctl(PR_SET_DUMPABLE, dumpableBefore);
    }
}

bool TakeIds(uid_t uid, gid_t gid, IdentityReach reach) {
    if (reach == IdentityReach::Effective) {
        return Credentials::SetEffectiveGroup(gid) && Credentials::SetEffectiveUser(uid);
    }
    return Credentials::SetFileSystemGroup(gid) && Credentials::SetFileSystemUser(uid);
}

// A thread that acts for the account already (an outer scope, or a program that runs as it) keeps
// its identity.
bool ActsAs(uid_t uid, gid_t gid, IdentityReach reach) {
    const bool files =
        Credentials::FileSystemUser() == uid && Credentials::FileSystemGroup() == gid;
    return files && (reach == IdentityReach::FileSystem || (geteuid() == uid && getegid() == gid));
}

// The thread would otherwise go on with another account's ids, or root's where an outer scope
// had an account's; the log may be out of reach of whatever ids the thread has now, so the
// reason goes to the standard error too.
[[noreturn]] void EndForIdentityNotGivenBack() {
    static const char kWhy[] =
        "a thread could not take back its own ids, groups and capabilities after acting for "
        "another account; the program ends rather than run on with them\n";
    QlogHappened(__FILE__, __LINE__, "Vorn::AccountIdentity", 3, kWhy);
    const ssize_t written = write(STDERR_FILENO, kWhy, std::strlen(kWhy));
    static_cast<void>(written);
    std::abort();
}

}  // namespace

AccountIdentity::AccountIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                 IdentityReach reach) {
    if (ActsAs(uid, gid, reach)) {
        taken_ = true;
        return;
    }
    // Every step needs capabilities that an outer scope may have given up: they are taken again
    // from the permitted ones. Nothing has changed when that fails.
    if (!ReadThreadIdentity(own_) || !Credentials::RaiseCapabilities(own_.capabilities)) {
        return;
    }
    switched_ = true;
    NoteSwitch();
    // Groups first and the user last: each step needs a capability that the user's ids take away.
    taken_ = Credentials::SetGroups(groups.data(), groups.size()) && TakeIds(uid, gid, reach) &&
             Credentials::LowerCapabilities(own_.capabilities);
    if (!taken_) {
        GiveBack();  // nothing of a half switch stays
    }
}

AccountIdentity::~AccountIdentity() {
    GiveBack();
}

void AccountIdentity::GiveBack() {
    if (!switched_) {
        return;
    }
    if (!PutBackThreadIdentity(own_)) {
        EndForIdentityNotGivenBack();
    }
    switched_ = false;
    NoteReturn();
}

}  // namespace Vorn
