#pragma once

#include <sys/types.h>

#include <cstddef>

namespace Vorn {

// The effective ids and groups this program acts with when it acts for no other account, kept
// where a signal handler may read them (no allocation).
struct ProgramIdentity {
    static constexpr std::size_t kMostGroups = 64;
    uid_t user = 0;
    gid_t group = 0;
    gid_t groups[kMostGroups] = {};
    std::size_t groupCount = 0;
    bool groupsKept = false;  // false when the program has more groups than are kept
};

// The calling thread's effective ids and groups; call it where the thread acts for no other
// account (when the program starts).
ProgramIdentity ReadProgramIdentity();

// Gives the calling thread `identity`'s effective and file-system ids and groups again, with
// every capability it still holds permitted made effective, whatever account the thread was
// acting for (AccountIdentity): for a fatal signal's handler, which must write as the program
// what the account could not reach (a crash report in the program's own folder). True when the
// ids are the program's again. Safe in a signal handler: raw system calls that change the calling
// thread alone.
bool ReturnToProgramIdentity(const ProgramIdentity& identity);

}  // namespace Vorn
