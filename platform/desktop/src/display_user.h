#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorn {
namespace Desktop {

// Runs `job` on the calling thread with the ids of the session's user the display belongs to
// (DisplayTarget::user), for every connect to the display's socket: the display's name, and the
// socket a local one leads to, are the user's to choose, so the kernel must check the path with
// the user's rights and the server must see the user's ids, never this program's (root's, for the
// service). Without a user, or when this program is that user, the job just runs. False (logged)
// when the user's ids cannot be taken on: the job has not run.
bool AsDisplayUser(const std::optional<uint32_t>& user, const std::function<void()>& job);

}  // namespace Desktop
}  // namespace Vorn
