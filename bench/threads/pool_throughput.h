#pragma once

namespace Bench {

// Tasks per second through a pool of `workers` threads, with `producers` threads posting
// `tasks` tiny tasks in all; the median of `runs` runs.
double VornPoolTasksPerSecond(int producers, int workers, int tasks, int runs);
double PocoPoolTasksPerSecond(int producers, int workers, int tasks, int runs);

}  // namespace Bench
