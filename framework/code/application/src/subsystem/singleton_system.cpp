#include "vorn/subsystem/singleton_system.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "subsystem/event_source.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"
#include "vorn/named_event/knock_listener.h"
#include "vorn/named_event/named_event.h"
#include "vorn/string/string_util.h"
#include "vorn/system/win_service.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace Component {
ApplicationSingleton::~ApplicationSingleton() = default;
}  // namespace Component

namespace {

using Platform::NamedEvent;

}  // namespace

SingletonSystem::SingletonSystem() = default;

// A watcher still running here would outlive the object it reads: end it first.
SingletonSystem::~SingletonSystem() {
    Stop();
}

const char* SingletonSystem::Name() const {
    return "ApplicationSingletonSystem";
}

void SingletonSystem::SetInstanceCallback(std::function<bool()> callback) {
    instanceCallback_ = std::move(callback);
}

void SingletonSystem::SetOtherRunCallback(std::function<void()> callback) {
    otherRunCallback_ = std::move(callback);
}

std::string SingletonSystem::InstanceEventName(const Configuration& configuration) {
    std::string instance;
    if (configuration.Has("application.singletonname")) {
        instance = configuration.GetString("application.singletonname", "");
    } else {
        instance = configuration.GetString("application.path", "") + "_vorn_single";
        for (char& c : instance) {
            if (c == '\\') {
                c = '_';
            }
        }
    }
    return instance.empty() ? std::string() : "Global\\" + ToLower(instance);
}

bool SingletonSystem::Initialize(Configuration& configuration) {
    if (initialized_) {
        return true;
    }
    initialized_ = true;
    const bool checkOn = configuration.GetBool("application.singleton", false);
    const std::string eventName = InstanceEventName(configuration);
    eventSource_ = configuration.GetString("application.basename", "");
    if (checkOn && !eventName.empty()) {
        auto opened = NamedEvent::Create(eventName, NamedEvent::ResetMode::Automatic, false);
        if (opened.error) {
            // Not being able to check is no sign of another instance: run unchecked.
            const std::string detail = opened.detail.empty() ? "" : " (" + opened.detail + ")";
            WriteEventLog(eventSource_, 0,
                          "Vorn singleton event failed:" + opened.error.message() + detail, 3);
        }
        instanceEvent_ = std::move(opened.event);
        if (opened.alreadyExisted) {
            OnOtherInstance();
        } else if (instanceEvent_ && !(knocks_ = instanceEvent_->ListenForKnocks())) {
            WriteEventLog(eventSource_, 0,
                          "Vorn singleton knock channel failed: later instances of other "
                          "accounts will not be heard",
                          2);
        }
    }
    WriteEventLog(eventSource_, 0, "Vorn singleton init", 1);
    return checkOn;
}

void SingletonSystem::OnOtherInstance() {
    WriteEventLog(ApplicationEventSource(eventSource_), 0,
                  "Other App Already Run,Current PID:" + std::to_string(::getpid()), 1);
    const bool exitNow = instanceCallback_ ? instanceCallback_() : true;
    // Another account's first instance may not be signalled: it is knocked on instead.
    if (instanceEvent_ && !instanceEvent_->Set()) {
        instanceEvent_->Knock();
    }
    if (exitNow) {
        std::cout << "Other Instance Already Run, Now Exit" << std::endl;
        std::exit(kOtherInstanceExitCode);
    }
    // It runs beside the first and keeps the event alive, but the signals belong to the first.
    watchesOtherRuns_ = false;
}

void SingletonSystem::Start() {
    // Without an event of its own there is nothing to watch: no watcher, so it cannot spin.
    if (otherRunCallback_ && instanceEvent_ && watchesOtherRuns_ && !watcher_.joinable()) {
        watcher_ = std::thread(&SingletonSystem::CheckOtherRun, this);
        if (knocks_) {
            knockWatcher_ = std::thread(&SingletonSystem::PassKnocksOn, this);
        }
    }
}

// A knock becomes a signal of the event, so that the watcher runs the callback once for it, as it
// does for a signal of this account's own.
void SingletonSystem::PassKnocksOn() {
    SetCurrentThreadName("SingletonKnock");
    while (knocks_->Wait()) {
        instanceEvent_->Set();
    }
}

void SingletonSystem::CheckOtherRun() {
    SetCurrentThreadName("SingletonSystem");
    while (instanceEvent_->Wait() == NamedEvent::WaitResult::Signalled) {
        if (!otherRunCallback_) {
            continue;
        }
        VORN_HOOK_LOG("Vorn::SingletonSystem::CheckOtherRun", LogInfo) << "Other App Run";
        try {
            otherRunCallback_();
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::SingletonSystem::CheckOtherRun", LogError)
                << "other-run callback failed:" << error.what();
        } catch (...) {
            VORN_HOOK_LOG("Vorn::SingletonSystem::CheckOtherRun", LogError)
                << "other-run callback failed";
        }
    }
}

void SingletonSystem::Stop() {
    if (knockWatcher_.joinable()) {
        knocks_->Interrupt();
        knockWatcher_.join();
    }
    if (watcher_.joinable()) {
        instanceEvent_->Interrupt();
        watcher_.join();
    }
}

void SingletonSystem::Uninitialize() {
    instanceCallback_ = nullptr;
    otherRunCallback_ = nullptr;
    knocks_.reset();
    instanceEvent_.reset();
    WriteEventLog(ApplicationEventSource(eventSource_), 0, "Vorn singleton uninit", 1);
}

}  // namespace Vorn
