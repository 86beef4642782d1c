/*
 * Drives an ordered list of subsystems through their lifecycle and finds them by name. The forward
 * steps, from RegisterOptions to OnStarted, visit members in the order they were added; Stop and
 * Uninitialize go backwards, so later members go down before earlier ones. Initialize decides who
 * takes part: a member that returns false leaves the list and gets no later call, while one that
 * succeeds enters the name index. Nothing here checks the order of the steps, so the caller must
 * keep it.
 */
#include "vorn/subsystem/subsystem_manager.h"

#include <chrono>
#include <utility>

#include "vorn/application/log_hook.h"

namespace Vorn {

namespace {

// The steady clock never runs backwards, so setting the system time cannot distort a cost. Only
// the difference of two readings has a meaning.
int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SubsystemManager::SubsystemManager() : SubsystemManager(SteadyNanoseconds) {}

SubsystemManager::SubsystemManager(Clock clock) : clock_(std::move(clock)) {}

SubsystemManager::~SubsystemManager() = default;

int64_t SubsystemManager::ElapsedMs(int64_t startNs) const {
    // Integer division drops the remainder: 2999999 ns gives 2 ms.
    return (clock_() - startNs) / 1000000;
}

void SubsystemManager::Add(const std::shared_ptr<Subsystem>& subsystem) {
    // An empty member would only crash the first operation that reaches it.
    if (subsystem) {
        subsystems_.push_back(subsystem);
    }
}

void SubsystemManager::RegisterOptions(OptionSet& options) {
    for (const auto& subsystem : subsystems_) {
        subsystem->RegisterOptions(options);
    }
}

// An exception from a member ends the loop at once: that member and those after it stay in the
// list but get no entry in byName_.
void SubsystemManager::Initialize(Configuration& configuration) {
    for (auto member = subsystems_.begin(); member != subsystems_.end();) {
        const std::shared_ptr<Subsystem> subsystem = *member;
        const int64_t start = clock_();
        if (!subsystem->Initialize(configuration)) {
            VORN_HOOK_LOG("Vorn::SubsystemManager::Initialize", LogInfo)
                << "[" << subsystem->Name() << "] Initialize Fail";
            // Erasing invalidates this iterator, so the loop goes on from the one erase returns.
            // The local shared_ptr keeps the member alive until the iteration ends.
            member = subsystems_.erase(member);
            continue;
        }
        const int64_t cost = ElapsedMs(start);
        VORN_HOOK_LOG("Vorn::SubsystemManager::Initialize", LogInfo)
            << "[" << subsystem->Name() << "] Initialize Susccess cost " << cost << "ms";
        // emplace leaves an existing entry alone, so the first of two members with one name is
        // found, whereas their shared cost entry is overwritten by the last.
        byName_.emplace(subsystem->Name(), subsystem);
        costs_[subsystem->Name()].initializeMs = cost;
        ++member;
    }
}

void SubsystemManager::OnInitialized() {
    for (const auto& subsystem : subsystems_) {
        subsystem->OnInitialized();
    }
}

void SubsystemManager::Start() {
    for (const auto& subsystem : subsystems_) {
        const int64_t start = clock_();
        subsystem->Start();
        const int64_t cost = ElapsedMs(start);
        costs_[subsystem->Name()].startMs = cost;
        VORN_HOOK_LOG("Vorn::SubsystemManager::Start", LogInfo)
            << "[" << subsystem->Name() << "] Start cost " << cost << "ms";
    }
}

void SubsystemManager::OnStarted() {
    for (const auto& subsystem : subsystems_) {
        subsystem->OnStarted();
    }
}

void SubsystemManager::Stop() {
    for (auto member = subsystems_.rbegin(); member != subsystems_.rend(); ++member) {
        (*member)->Stop();
        VORN_HOOK_LOG("Vorn::SubsystemManager::Stop", LogInfo)
            << "[" << (*member)->Name() << "] Stop";
    }
}

void SubsystemManager::Uninitialize() {
    for (auto member = subsystems_.rbegin(); member != subsystems_.rend(); ++member) {
        (*member)->Uninitialize();
        VORN_HOOK_LOG("Vorn::SubsystemManager::Uninitialize", LogInfo)
            << "[" << (*member)->Name() << "] Uninitialize";
    }
}

std::shared_ptr<Subsystem> SubsystemManager::FindSubsystem(const std::string& name) const {
    // Once a member has initialized, only the index answers. While it is empty the list is
    // searched instead, so members can be found between Add and Initialize.
    if (!byName_.empty()) {
        const auto found = byName_.find(name);
        return found != byName_.end() ? found->second : nullptr;
    }
    for (const auto& subsystem : subsystems_) {
        if (name == subsystem->Name()) {
            return subsystem;
        }
    }
    return nullptr;
}

void SubsystemManager::Clear() {
    // costs_ is left alone, so the timings can still be read after the members are released.
    byName_.clear();
    subsystems_.clear();
}

const std::list<std::shared_ptr<Subsystem>>& SubsystemManager::GetSubsystems() const {
    return subsystems_;
}

const std::map<std::string, SubsystemManager::Cost>& SubsystemManager::GetCosts() const {
    return costs_;
}

}  // namespace Vorn
