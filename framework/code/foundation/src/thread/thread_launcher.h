#pragma once

#include <functional>
#include <thread>

namespace Vorn {
namespace Detail {

// Starts a thread on body. Whatever body throws is caught at the thread's entry and dropped, so no
// exception ever leaves a framework thread. Throws std::system_error when the system refuses the
// thread.
std::thread LaunchThread(std::function<void()> body);

// For tests: the next count launches fail as if the system had refused the thread.
void FailNextThreadLaunchesForTesting(int count);

// Joins thread, or detaches it when it is the calling thread (a worker that stops its own owner).
void JoinOrDetach(std::thread& thread);

}  // namespace Detail
}  // namespace Vorn
