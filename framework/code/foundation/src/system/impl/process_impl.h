#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "system/impl/proc_reader.h"

namespace Vorn {

// One process record. `startTicks` is kept beside the creation time: together with the id it
// tells whether an id still names the same process.
class ProcessImpl {
public:
    ProcessImpl() = default;
    explicit ProcessImpl(const ProcEntry& entry);
    ProcessImpl(const ProcessImpl& other);
    ProcessImpl(ProcessImpl&& other) noexcept;
    ProcessImpl& operator=(const ProcessImpl& other);
    ProcessImpl& operator=(ProcessImpl&& other) noexcept;

    static void EnumerateSystemProcesses(const std::function<bool(const ProcEntry&)>& callback);
    // Append one entry per process of one listing, in the listing's order; the paths are left
    // empty (GetPath reads them on request).
    static void EnumerateIds(std::vector<std::uint32_t>& ids);
    static void EnumerateAll(std::vector<ProcessImpl>& records);
    static std::shared_ptr<ProcessImpl> FindById(std::uint32_t id);
    static std::vector<ProcessImpl> FindByName(const std::string& name, const std::string& path);
    static ProcessImpl GetCurrent();
    static std::string QueryImagePath(std::uint32_t id);
    static bool Kill(std::uint32_t id, bool wait);
    // Kills only while `id` still names the process that started at `startTicks`.
    static bool Kill(std::uint32_t id, std::uint64_t startTicks, bool wait);

    std::string GetPath();
    bool operator<(const ProcessImpl& other) const { return id < other.id; }

    std::uint32_t id = 0;
    std::string name;
    std::uint32_t parentId = 0;
    std::string path;
    std::mutex pathMutex;
    std::uint32_t sessionId = 0;
    std::chrono::system_clock::time_point creationTime;
    std::uint64_t startTicks = 0;

private:
    std::string LockedPath() const;
};

}  // namespace Vorn
