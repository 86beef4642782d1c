#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "vorn/component/application_singleton.h"
#include "vorn/subsystem/subsystem.h"

namespace Vorn {

namespace Platform {
class KnockListener;
class NamedEvent;
}  // namespace Platform

// Keeps a program from running twice on this machine. With "application.singleton" on, the first
// instance holds a named event; a later one finds it, signals the first and exits with
// kOtherInstanceExitCode (unless its instance callback says to stay). The first instance learns of
// every later one through its other-run callback, called on the watcher thread "SingletonSystem":
// one of its own account signals its event, one of another account (which may not write the
// first's event) knocks on it, and the thread "SingletonKnock" passes the knock on as a signal.
class SingletonSystem : public Subsystem, public Component::ApplicationSingleton {
public:
    // The sysexits "temporary failure" status: an exit status holds 8 bits on Linux.
    static constexpr int kOtherInstanceExitCode = 75;

    SingletonSystem();
    ~SingletonSystem() override;

    const char* Name() const override;
    void SetInstanceCallback(std::function<bool()> callback) override;
    void SetOtherRunCallback(std::function<void()> callback) override;

    // "Global\" and the instance name in lower case: "application.singletonname" when it is set,
    // otherwise "application.path" and "_vorn_single" with every "\" turned into "_". Empty
    // instance name: empty result.
    static std::string InstanceEventName(const Configuration& configuration);

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Start() override;
    void Stop() override;

private:
    void OnOtherInstance();
    void CheckOtherRun();
    void PassKnocksOn();

    bool initialized_ = false;
    bool watchesOtherRuns_ = true;
    std::function<bool()> instanceCallback_;
    std::function<void()> otherRunCallback_;
    std::thread watcher_;
    std::thread knockWatcher_;
    std::unique_ptr<Platform::NamedEvent> instanceEvent_;
    std::unique_ptr<Platform::KnockListener> knocks_;  // only the first instance has them
    std::string eventSource_;
};

}  // namespace Vorn
