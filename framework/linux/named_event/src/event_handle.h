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

    std::string Path() const { return space.PathOf(fileName); }
    // The FIFO beside the event through which accounts that may not signal it knock.
    std::string KnockPath() const { return space.PathOf(".knock-" + fileName); }

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Unmaps the state and drops the holder mark; the file goes with its last holder.
    ~Handle();

private:
    void RemoveWhenLastHolder(const struct stat& ours) const;
};

// Maps the state through an open file description of its own (see the definition for why).
SharedEventState* MapEventState(int fd, bool writable);

}  // namespace Vorn::Platform
