#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "event_namespace.h"

namespace Vorn::Platform {

// Orders the first starts of one event in different folders (different accounts'), which each
// publish under their own folder's lock alone: a lock shared between accounts is one that any
// account could hold for ever. A start that found no live event anywhere
//   1. publishes its event with ticket 0 ("not numbered yet"),
//   2. reads the tickets of the live events of the name in the other folders (listed afresh at
//      each step: an account makes its folder before it first publishes),
//   3. stores 1 + the largest of them as its ticket, and
//   4. reads the other folders again, waiting (bounded) for tickets still 0, and gives way to the
//      smallest key (ticket, owner's uid, folder) below its own: it withdraws its event and opens
//      that one, as a later start does.
// Two starts P and Q that both published never both stay. If P's step 4 missed Q, it came before
// Q's step 1, so Q's step 2 read P's ticket (stored in P's step 3): Q's ticket is larger, and Q's
// step 4 finds P (still there, as it stays) and gives way. If each found the other in step 4,
// both compared the same two keys (a ticket is stored once), which differ (their folders do), so
// one gave way. Nor do all give way: a start gives way only to a smaller key, so the smallest
// stays. A ticket still 0 after the wait counts as the smallest, which only makes a start give
// way more often; two starts that gave way to each other so (one stalled) each look, after their
// withdrawal, whether the one they gave way to still holds its event, and the one that finds it
// gone publishes again.
// No account gains by forging its ticket: every start gives way to another account's live event
// before it publishes anyway, whatever that event's ticket; an event that ends is out of the
// count.

// Step 2: the ticket for a start that published `fileName` and has `others` to look at.
std::uint64_t NextTicket(const std::string& fileName, const std::vector<EventNamespace>& others);

// Step 4: the folder whose live event of `fileName` the start with `ticket` in `home` gives way
// to; nothing when it stays. Tickets still 0 are waited for until `deadline`.
std::optional<EventNamespace> EarlierStart(const std::string& fileName, const EventNamespace& home,
                                           std::uint64_t ticket,
                                           const std::vector<EventNamespace>& others,
                                           std::chrono::steady_clock::time_point deadline);

}  // namespace Vorn::Platform
