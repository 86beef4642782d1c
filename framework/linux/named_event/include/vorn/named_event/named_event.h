#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace Vorn::Platform {

// An event that processes on this machine find by name ("Global\tool", kept as the caller forms
// it; the file behind it gets a safe name of its own).
//
// Rights: a program running as root keeps its events in a folder only root can write; ordinary
// accounts may open such an event to wait on it, never to signal it, and nothing they create can
// stand in for it. Events of ordinary accounts live in one shared folder where every account may
// wait and signal. An event exists while a process holds it: one that died holding it leaves
// nothing behind that a later creator would mistake for a running holder.
class NamedEvent {
public:
    enum class ResetMode { Manual, Automatic };
    enum class WaitResult { Signalled, Interrupted, TimedOut, Failed };

    struct OpenResult {
        std::error_code error;              // set when no event could be created or opened
        std::unique_ptr<NamedEvent> event;  // null exactly when error is set
        bool alreadyExisted = false;        // another holder had it; mode and state were kept
    };

    // Creates the event, or opens it when another holder has it already (like a second
    // CreateEvent of the same name: then resetMode and initiallySignalled are ignored).
    static OpenResult Create(const std::string& name, ResetMode resetMode, bool initiallySignalled);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // False when this handle may only wait (an ordinary account on a root program's event).
    bool CanSignal() const;
    // Signal: an automatic event then releases one wait, a manual one every wait until Reset.
    bool Set();
    bool Reset();

    // Waits until the event is signalled, Interrupt is called, or the time-out passes (none when
    // empty). A handle that may not signal can wait only on a manual event.
    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Makes the current and every later Wait on this handle return Interrupted; safe from any
    // thread.
    void Interrupt();

    // The file name that stands for an event name.
    static std::string FileNameFor(const std::string& name);

private:
    struct Handle;
    explicit NamedEvent(std::unique_ptr<Handle> handle);
    static std::unique_ptr<Handle> AttachToRootsEvent(const std::string& fileName);

    std::unique_ptr<Handle> handle_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace Vorn::Platform
