#pragma once

#include <functional>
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
    // The folders besides the home where a live event of the name counts, as they are now.
    using ListElsewhere = std::function<std::vector<EventNamespace>()>;

    // The held event in `home` or elsewhere, else a fresh one in `home`, under home's lock
    // (unless an earlier start elsewhere published at the same time).
    NamedEvent::OpenResult OpenOrPublish(const EventNamespace& home,
                                         const ListElsewhere& elsewhere) const;
    std::unique_ptr<NamedEvent::Handle> EarlierStartsEvent(NamedEvent::Handle& published,
                                                           const ListElsewhere& elsewhere) const;
    // The event in `space` when a live holder has it, else null; `error` is set when a live
    // holder has it but it cannot be used.
    std::unique_ptr<NamedEvent::Handle> OpenHeld(const EventNamespace& space,
                                                 std::error_code& error) const;
    std::unique_ptr<NamedEvent::Handle> AttachToRoots() const;
    std::unique_ptr<NamedEvent::Handle> Publish(const EventNamespace& home,
                                                std::error_code& error) const;

    static NamedEvent::OpenResult Opened(std::unique_ptr<NamedEvent::Handle> handle,
                                         bool alreadyExisted);

    std::string fileName_;
    NamedEvent::ResetMode resetMode_;
    bool initiallySignalled_;
};

}  // namespace Vorn::Platform
