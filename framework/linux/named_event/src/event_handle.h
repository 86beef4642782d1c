#pragma once

#include <sys/stat.h>

#include <string>

#include "event_namespace.h"
#include "shared_event_state.h"
#include "vorn/named_event/named_event.h"

namespace Vorn::Platform {

// One process's hold on an event file.
struct NamedEvent::Handle {
    EventNamespace space;
    std::string fileName;
    int fd = -1;
    SharedEventState* state = nullptr;
    bool writable = false;  // this account's own event: it signals it and holds a mark on it
    // The reading end of the knock channel, on the handle that published the event alone: made
    // before the event could be found, so that no knock is lost before its listener starts.
    int knockFd = -1;

    std::string Path() const { return space.PathOf(fileName); }
    // The FIFO beside the event through which accounts that may not signal it knock.
    std::string KnockPath() const { return space.PathOf(".knock-" + fileName); }

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Unmaps the state and drops the holder mark; the file goes with its last holder, the knock
    // channel with the handle that made it.
    ~Handle();

    // Makes the knock channel and puts it in place (knock_channel.cpp); without one, knockFd
    // stays -1. Under the namespace's lock, before the event is published.
    void MakeKnockChannel();
    // Takes the event back from its folder right after publishing it, when the start gives way
    // to an earlier one, and lets go of it; under the namespace's lock, held by the caller.
    void Withdraw() { LetGo(true); }

private:
    // Lets go of the state, the file and the knock channel; with `tidy` (under the namespace's
    // lock) removes the file when this was its last holder, and the knock channel this handle
    // made.
    void LetGo(bool tidy);
    void RemoveWhenLastHolder(const struct stat& ours) const;
    void RemoveKnockChannel() const;
};

// Maps the state through an open file description of its own (see the definition for why).
SharedEventState* MapEventState(int fd, bool writable);

// A plain file of `owner`, large enough for the shared state.
bool IsUsableEventFile(int fd, uid_t owner);

}  // namespace Vorn::Platform
