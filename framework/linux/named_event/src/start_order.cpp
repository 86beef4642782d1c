#include "start_order.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <limits>
#include <thread>
#include <tuple>

#include "event_handle.h"

namespace Vorn::Platform {
namespace {

using Clock = std::chrono::steady_clock;

// A publisher numbers its event within a few system calls; this only paces the look.
constexpr auto kTicketPoll = std::chrono::milliseconds(1);

std::uint64_t WaitForTicket(int fd, const SharedEventState& state, Clock::time_point deadline) {
    std::uint64_t ticket = state.ticket.load();
    while (ticket == 0 && Clock::now() < deadline && HasLiveHolder(fd)) {
        std::this_thread::sleep_for(kTicketPoll);
        ticket = state.ticket.load();
    }
    return ticket;
}

// The ticket of the live event `fileName` in `space`, waited for until `deadline` while it is 0;
// nothing when no live event is there.
std::optional<std::uint64_t> LiveTicket(const EventNamespace& space, const std::string& fileName,
                                        Clock::time_point deadline) {
    const int fd = OpenPlainFile(space.PathOf(fileName), O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> ticket;
    const SharedEventState* state = nullptr;
    if (IsUsableEventFile(fd, space.owner) && HasLiveHolder(fd) &&
        (state = MapEventState(fd, false)) != nullptr) {
        if (state->LooksValid()) {
            ticket = WaitForTicket(fd, *state, deadline);
        }
        ::munmap(const_cast<SharedEventState*>(state), sizeof(SharedEventState));
    }
    if (ticket && !HasLiveHolder(fd)) {
        ticket.reset();  // it ended meanwhile
    }
    ::close(fd);
    return ticket;
}

bool Precedes(std::uint64_t ticket, const EventNamespace& space, std::uint64_t otherTicket,
              const EventNamespace& other) {
    return std::tie(ticket, space.owner, space.folder) <
           std::tie(otherTicket, other.owner, other.folder);
}

}  // namespace

std::uint64_t NextTicket(const std::string& fileName, const std::vector<EventNamespace>& others) {
    std::uint64_t largest = 0;
    for (const auto& space : others) {
        // No wait: a start not numbered yet will find this one's ticket in its own step 2.
        if (const auto ticket = LiveTicket(space, fileName, Clock::now())) {
            largest = std::max(largest, *ticket);
        }
    }
    return largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;
}

std::optional<EventNamespace> EarlierStart(const std::string& fileName, const EventNamespace& home,
                                           std::uint64_t ticket,
                                           const std::vector<EventNamespace>& others,
                                           Clock::time_point deadline) {
    std::optional<EventNamespace> earliest;
    std::uint64_t earliestTicket = ticket;
    for (const auto& space : others) {
        const auto seen = LiveTicket(space, fileName, deadline);
        if (seen && Precedes(*seen, space, earliestTicket, earliest ? *earliest : home)) {
            earliest = space;
            earliestTicket = *seen;
        }
    }
    return earliest;
}

}  // namespace Vorn::Platform
