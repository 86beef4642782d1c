#pragma once

#include <string>

#include "vorn/system/win_handle.h"

namespace Vorn {

// How the descriptor OpenWakeDescriptor makes is read and written.
enum class WakeWait { Blocking, NonBlocking };

// Makes an event descriptor (eventfd, closed on exec) that one thread raises to wake another one
// that polls it; the caller owns it. Throws SystemException naming `use` and the system's reason
// when none can be made (the process's descriptor limit reached, say): an owner whose stop could
// never wake its thread must not start that thread.
NativeHandle OpenWakeDescriptor(const std::string& use, WakeWait wait = WakeWait::NonBlocking);

}  // namespace Vorn
