#pragma once

#include <functional>

#include "vorn/process/session_user.h"

namespace Vorn::Testing {

// The test of a program that connects, as root, to the sound server a session's user names: for
// each way the user can name a socket that only root may reach (a link at the runtime folder's
// pulse/native to a socket in a folder only root may enter, the user found without logind;
// PULSE_SERVER of the seat0 session a private logind tells of, with the session's leader running
// as the user; PULSE_SERVER naming a socket of root's mode 0600), a listener at that socket keeps
// the ids a client connects with, and `connect` is given the session's user (a throwaway account).
// Expects that no client reached any of them. Skipped where no account can be made (not root).
void ExpectNoRootOnlySocketReached(
    const std::function<void(const Processes::SessionUser&)>& connect);

}  // namespace Vorn::Testing
