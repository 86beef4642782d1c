#pragma once

#include <functional>

namespace libs::upgrade {

// Runs a task in the background and tells whether it was taken; tests give one that runs it
// where they want.
using PostTask = std::function<bool(std::function<void()> task)>;

// Runs the task on the framework's thread pool; false when the program has none.
bool PostToThreadPool(std::function<void()> task);

}  // namespace libs::upgrade
