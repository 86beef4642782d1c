#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "event_handle.h"

namespace Vorn::Platform {

// Finds a held event or publishes a fresh one, for NamedEvent::Create.
class EventOpener {
public:
    EventOpener(std::string fileName, NamedEvent::ResetMode resetMode, bool initiallySignalled);

    NamedEvent::OpenResult ForRoot() const;
    NamedEvent::OpenResult ForAccount() const;

private:
    // The held event in `home` or one of `others`, else a fresh one in `home`, under home's lock.
    NamedEvent::OpenResult OpenOrPublish(const EventNamespace& home,
                                         const std::vector<EventNamespace>& others) const;
    // The event in `space` when a live holder has it, else null; `error` is set when a live
    // holder has it but it cannot be used.
    std::unique_ptr<NamedEvent::Handle> OpenHeld(const EventNamespace& space,
                                                 std::error_code& error) const;
    std::unique_ptr<NamedEvent::Handle> AttachToRoots() const;
    NamedEvent::OpenResult Publish(const EventNamespace& home) const;

    static NamedEvent::OpenResult Opened(std::unique_ptr<NamedEvent::Handle> handle,
                                         bool alreadyExisted);

    std::string fileName_;
    NamedEvent::ResetMode resetMode_;
    bool initiallySignalled_;
};

}  // namespace Vorn::Platform
