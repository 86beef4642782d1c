#pragma once

#include <string>

namespace Vorn {

// Names the calling thread. The system keeps at most 15 bytes of a thread name (cut here at a
// UTF-8 character boundary); the full name stays readable through CurrentThreadName.
// Never fails towards the caller.
void SetCurrentThreadName(const std::string& name);

// The full name last given to the calling thread with SetCurrentThreadName; empty when none.
std::string CurrentThreadName();

// The longest prefix of name that the system keeps as a thread name, without cutting a UTF-8
// character in two.
std::string SystemThreadName(const std::string& name);

}  // namespace Vorn
