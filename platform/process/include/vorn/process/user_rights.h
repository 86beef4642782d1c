#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "vorn/process/plain_file.h"
#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// Runs `job` with exactly the file rights of `user` (uid, gid and supplementary groups), so that
// every file it opens, makes or lists is one the user could and nothing more: a program running as
// root must not read for a user what the user may not read. The job runs on a thread of its own
// ("UserRights") that takes on the user's file-system ids and groups alone and ends with the job;
// its real, effective and saved ids stay this program's, so the user cannot signal it (stop or
// end the program through it), and a FUSE mount of the user's refuses it unless the mount lets
// others in. The rest of the process keeps its own ids, and stays as dumpable as it was. When this
// program already runs as the user, the job runs on the calling thread. False (logged) when the
// user's ids cannot be taken on; the job has not run then. An exception of the job reaches the
// caller.
bool RunWithUserRights(const SessionUser& user, const std::function<void()>& job);

// Runs `job` on the calling thread with the user's effective and file-system ids and
// supplementary groups, and no effective capability, for what the kernel must check or show as
// the user's: a socket's connect() is checked against the user's rights on its path, its peer is
// told the user's ids (SO_PEERCRED), and a socket the job makes is the user's. So a program
// running as root connects to no socket that the user names, or can replace, as root. The real
// and saved ids stay this program's, so the user can neither signal nor trace the thread; all of
// its own ids come back when the job ends, also by an exception, which reaches the caller. When
// this program already runs as the user, the job just runs. False (logged) when the user's ids
// cannot all be taken on; the job has not run then. What the job starts (a thread, a child)
// begins with the user's effective ids and this program's real ones.
bool RunWithUserIdentity(const SessionUser& user, const std::function<void()>& job);

// Whether `folder` is a folder that `user` may enter, as the user's rights tell now (false also
// when the user's ids cannot be taken on). What enters it for the user must still do so with the
// user's rights: the folder can change after the answer.
bool UserCanEnter(const SessionUser& user, const std::string& folder);

// ReadPlainFile with the user's rights; a link is followed, as the user's rights decide what it
// may reach. Unusable also when the user's ids cannot be taken on.
PlainFileRead ReadUserFile(const SessionUser& user, const std::string& path, std::size_t limit,
                           std::string& text);

}  // namespace Processes
}  // namespace Vorn
