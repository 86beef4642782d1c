#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Vorn {

// One process as /proc lists it.
struct ProcEntry {
    std::uint32_t id = 0;
    std::string name;  // image name: the executable's file name
    std::uint32_t parentId = 0;
    std::uint32_t sessionId = 0xFFFFFFFF;  // 0 outside every login session
    std::uint64_t startTicks = 0;          // clock ticks after boot; with the id, names one process
};

// Reads one process; nothing when it does not exist (or ended while being read).
std::optional<ProcEntry> ReadProcEntry(std::uint32_t id);
// Calls `visit` for each process until it returns false.
void EnumerateProcEntries(const std::function<bool(const ProcEntry&)>& visit);
// Full path of the process's executable; empty when it cannot be read.
std::string ReadImagePath(std::uint32_t id);
// The start of a process as 100-nanosecond units since 1970-01-01 UTC.
std::int64_t StartTicksToUnixTime(std::uint64_t startTicks);

}  // namespace Vorn
