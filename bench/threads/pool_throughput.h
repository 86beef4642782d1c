#pragma once

#include <vector>

namespace Bench {

// Tasks per second through a pool of `workers` threads, with `producers` threads posting
// `tasks` tiny tasks in all; one figure per run.
std::vector<double> VornPoolTasksPerSecond(int producers, int workers, int tasks, int runs);
// POCO's ThreadPool::start, tried again while no thread is idle (the pool has no queue).
std::vector<double> PocoPoolTasksPerSecond(int producers, int workers, int tasks, int runs);
// POCO's queued pattern: producers fill a NotificationQueue that the pool's threads empty.
std::vector<double> PocoQueuedPoolTasksPerSecond(int producers, int workers, int tasks, int runs);

}  // namespace Bench
