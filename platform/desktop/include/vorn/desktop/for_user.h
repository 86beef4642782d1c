#pragma once

#include "vorn/system/acting_account.h"

namespace Vorn {
namespace Desktop {

// While it lives, the desktop requests of the calling thread (input.h, windows.h, ...) are made
// only while the desktop is still that account's: a press taken for one account is refused
// (logged) once the desktop is another account's, instead of acting on the next user's desktop.
// The framework's scope of the account a thread acts for (Vorn::ActingAccount), which the hot
// keys' subsystem sets too.
using ForUser = ActingAccount;

}  // namespace Desktop
}  // namespace Vorn
