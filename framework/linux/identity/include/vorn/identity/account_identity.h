#pragma once

#include <sys/types.h>

#include <vector>

#include "vorn/identity/thread_identity.h"

namespace Vorn {

// How far a thread takes on another account's identity.
enum class IdentityReach {
    // The file-system ids and groups alone: every file access is checked as the account's, while
    // every other check of the kernel still sees this program's ids.
    FileSystem,
    // The effective ids as well (which the file-system ids follow): a socket's peer is told the
    // account's ids, what the thread makes is the account's, and a connection to a socket is
    // checked against the account's rights.
    Effective,
};

// While it lives, the calling thread acts with one account's rights alone, as far as `reach`
// says: the account's ids and supplementary groups, and no effective capability (none lets it
// past the account's rights, into another process's /proc entries for one). Its real and saved
// ids stay this program's, so no signal of the account's reaches the thread, the account cannot
// trace it, and nothing else of the process changes. Every path the thread follows is followed
// with the account's rights: a link the account planted reaches nothing the account could not
// reach itself. The process stays as dumpable as it was, once every such thread is back. A thread
// that acts as the account already keeps what it has, and gives nothing back.
//
// When it goes, the thread has exactly the identity it had before (ThreadIdentity): so one scope
// may live within another, of either reach and for either account, and the outer one goes on with
// its own account's rights alone. A thread that cannot take its own identity back must not run on
// with another account's: the process then logs why and aborts. Destroy it on the thread that
// made it.
class AccountIdentity {
public:
    AccountIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, IdentityReach reach);
    ~AccountIdentity();
    AccountIdentity(const AccountIdentity&) = delete;
    AccountIdentity& operator=(const AccountIdentity&) = delete;

    // False when the account's ids could not all be taken on; the thread has its own identity
    // back then, and must not act for the account.
    bool Taken() const { return taken_; }

private:
    void GiveBack();

    bool taken_ = false;
    bool switched_ = false;  // whether anything was changed that must be given back
    ThreadIdentity own_;     // what the thread had before
};

}  // namespace Vorn
