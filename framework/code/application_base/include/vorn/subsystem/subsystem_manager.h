#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "vorn/subsystem/subsystem.h"

namespace Vorn {

// One ordered group of subsystems, driven through the life cycle: Initialize keeps the members
// that succeed, Initialize and Start are timed, Stop and Uninitialize run in reverse order, and
// members are found by name. Exceptions from members propagate to the caller.
//
// Mutating operations run on the life-cycle thread only; FindSubsystem may be called from other
// threads once Initialize has run.
class SubsystemManager {
public:
    struct Cost {
        int64_t initializeMs = 0;  // the last successful Initialize, in whole milliseconds
        int64_t startMs = 0;       // the last Start
    };
    // A monotonic clock in nanoseconds; tests pass their own.
    using Clock = std::function<int64_t()>;

    SubsystemManager();
    explicit SubsystemManager(Clock clock);
    SubsystemManager(const SubsystemManager&) = delete;
    SubsystemManager& operator=(const SubsystemManager&) = delete;
    // Releases the members without uninitialising them.
    ~SubsystemManager();

    // Appends; duplicate names are accepted, empty pointers are ignored.
    void Add(const std::shared_ptr<Subsystem>& subsystem);
    void RegisterOptions(OptionSet& options);
    void Initialize(Configuration& configuration);
    void OnInitialized();
    void Start();
    void OnStarted();
    void Stop();
    void Uninitialize();
    // By name among the members initialised successfully; before any has been, the first member
    // in order with that exact name. Empty when there is none.
    std::shared_ptr<Subsystem> FindSubsystem(const std::string& name) const;
    // Drops the members; the costs stay.
    void Clear();
    const std::map<std::string, Cost>& GetCosts() const;
    // The members in order; after Initialize only those that succeeded.
    const std::list<std::shared_ptr<Subsystem>>& GetSubsystems() const;

private:
    int64_t ElapsedMs(int64_t startNs) const;

    std::list<std::shared_ptr<Subsystem>> subsystems_;
    std::map<std::string, std::shared_ptr<Subsystem>> byName_;
    std::map<std::string, Cost> costs_;
    Clock clock_;
};

}  // namespace Vorn
