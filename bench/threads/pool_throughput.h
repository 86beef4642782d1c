#pragma once

namespace Bench {

// Tasks per second of one run through a pool of `workers` threads, with `producers` threads
// posting `tasks` tiny tasks in all.
double VornPoolTasksPerSecond(int producers, int workers, int tasks);
// POCO's ThreadPool::start, tried again while no thread is idle (the pool has no queue).
double PocoPoolTasksPerSecond(int producers, int workers, int tasks);
// POCO's queued pattern: producers fill a NotificationQueue that the pool's threads empty.
double PocoQueuedPoolTasksPerSecond(int producers, int workers, int tasks);

}  // namespace Bench
