#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Vorn {

// What the platform appends to an executable's name; empty on Linux.
constexpr const char* kExecutableSuffix = "";

class ProcessImpl;

// A snapshot of one running process: id, image name, parent, session and start time, and, read
// when first asked for, the full path of its executable. No operation throws.
class Process {
public:
    explicit Process(std::unique_ptr<ProcessImpl> record);
    Process(const Process& other);
    Process& operator=(const Process& other);
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    // Empty when no process has this id.
    static std::shared_ptr<Process> FindById(std::uint32_t id);
    // The processes whose image name equals `name` exactly (letter case included) and, when `path`
    // is not empty, whose executable's full path equals it exactly; ordered by id.
    static std::set<Process> FindByName(const std::string& name, const std::string& path);
    static Process GetCurrent();
    // Every running process from one listing of the system's processes.
    static std::set<std::uint32_t> GetAllIds();
    static std::set<Process> GetAll();
    static std::uint32_t GetCurrentId();
    // Kills the process that has this id when called, and with `wait` waits until it has ended.
    // False for id 0, a process that is gone, or one this program may not end.
    static bool Kill(std::uint32_t id, bool wait);
    // The same, but only while the id still names the process of this snapshot: a process that
    // ended and whose id was given to another one is never hit.
    static bool Kill(const Process& process, bool wait);

    std::uint32_t GetId() const;
    std::string GetName() const;
    std::uint32_t GetParentId() const;
    // The login session (audit session id); 0 for a process outside every login session (a
    // service), 0xFFFFFFFF when it cannot be read.
    std::uint32_t GetSessionId() const;
    std::chrono::system_clock::time_point GetCreationTime() const;
    // Empty when the path cannot be read (for example another account's process); asked again
    // on the next call.
    std::string GetPath() const;

    bool operator<(const Process& other) const;

private:
    std::unique_ptr<ProcessImpl> impl_;
};

}  // namespace Vorn
