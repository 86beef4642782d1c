#pragma once

#include <sys/capability.h>

#include <cstdint>

#include "vorn/system/win_privilege.h"

namespace Vorn {

// The privileges by number, each with the capability that grants the same power on Linux.
struct PrivilegeEntry {
    const char* name;
    cap_value_t capability;
};

constexpr uint32_t kPrivilegeCount = 36;

// The entry of a privilege number; null for a number outside the table.
const PrivilegeEntry* PrivilegeByNumber(uint32_t number);
// The number a privilege identifier stands for (its low half less one); false for none.
bool PrivilegeNumberOfLuid(const Luid& luid, uint32_t& number);
// The number of a name, letter case ignored; false when no privilege has it.
bool PrivilegeNumberOfName(const char* name, uint32_t& number);

}  // namespace Vorn
