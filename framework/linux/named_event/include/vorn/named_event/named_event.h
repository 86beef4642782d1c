#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace Vorn::Platform {

class EventOpener;
class KnockListener;

// An event that processes on this machine find by name ("Global\tool", kept as the caller forms
// it; the file behind it gets a safe name of its own).
//
// Rights: a program running as root keeps its events in a folder only root can write; ordinary
// accounts may open such an event to wait on it, never to signal it, and nothing they create can
// stand in for it. Every ordinary account keeps its events in a folder of its own under one that
// only root makes (see account_folders.h): every account finds every event, so that a program
// kept to a single instance stays single across accounts, but only the event's own account may
// signal it; another may wait on it and knock on it, and none can remove, replace, write or lock
// another's event or stand in the way of another's. First creators of two accounts at the same
// moment agree which one made the event: the other gives way and opens that one. An event exists
// while a process holds it: one whose holders have all ended, however they ended, is replaced by
// the next creator, and another account's leaves nothing that a later creator would mistake for
// a running holder.
class NamedEvent {
public:
    enum class ResetMode { Manual, Automatic };
    enum class WaitResult { Signalled, Interrupted, TimedOut, Failed };

    struct OpenResult {
        std::error_code error;              // set when no event could be created or opened
        std::unique_ptr<NamedEvent> event;  // null exactly when error is set
        bool alreadyExisted = false;        // another holder had it; mode and state were kept
        std::string detail;  // with some errors: the file or folder at fault and what to do
    };

    // Creates the event, or opens it when another holder has it already (like a second
    // CreateEvent of the same name: then resetMode and initiallySignalled are ignored).
    static OpenResult Create(const std::string& name, ResetMode resetMode, bool initiallySignalled);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Signal: an automatic event then releases one wait, a manual one every wait until Reset.
    // False on a handle that may only wait (an account's on another account's event).
    bool Set();
    bool Reset();

    // Waits until the event is signalled, Interrupt is called, or the time-out passes (none when
    // empty). A handle that may not signal can wait only on a manual event.
    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Makes the current and every later Wait on this handle return Interrupted; safe from any
    // thread.
    void Interrupt();

    // For an account that may not signal the event: tells whoever listens for knocks on it (a
    // holder of its own account) that someone asked for it, without writing anything of the
    // event's. False when nobody can hear it (the holder that made the event has ended).
    bool Knock() const;
    // On the handle that made the event: listens on its knock channel, which was there before
    // the event could be found, so that knocks that came before this call are heard. Null on any
    // other handle, or when the channel could not be made. The channel goes with the handle.
    std::unique_ptr<KnockListener> ListenForKnocks() const;

    // The file name that stands for an event name.
    static std::string FileNameFor(const std::string& name);

    // This process's hold on the event's file; known inside the library alone.
    struct Handle;

private:
    friend class EventOpener;
    explicit NamedEvent(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> handle_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace Vorn::Platform
