#pragma once

#include <memory>
#include <mutex>

namespace Vorn {

class Configuration;
class OptionSet;
class SubsystemManager;

// The unit of a program's life cycle. A manager (SubsystemManager) initialises, starts, stops and
// uninitialises it in a fixed order and finds it by name.
//
// Subsystems that serve calls from other threads (component interfaces) run each such call under
// LockState and only while IsActive; they SetActive(true) at the end of a successful Initialize
// and SetActive(false) at the start of Stop.
//
// Separately built libraries derive from this class, so the order of the virtual operations is
// part of the binary interface.
class Subsystem {
public:
    // The dynamic type's qualified name ("app::pen::Pen"), computed once. Subclasses that need a
    // fixed name override it.
    virtual const char* Name() const;
    virtual ~Subsystem();

    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;

    std::unique_lock<std::recursive_mutex> LockState();
    bool IsActive();

protected:
    Subsystem();

    virtual bool Initialize(Configuration& configuration) = 0;
    virtual void Uninitialize() = 0;
    virtual void Start();
    virtual void Stop();
    virtual void RegisterOptions(OptionSet& options);
    virtual void OnInitialized();
    virtual void OnStarted();

    void SetActive(bool active);

private:
    friend class SubsystemManager;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Vorn
