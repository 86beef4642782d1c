#pragma once

#include <vector>

namespace Bench {

// Tasks per second through a pool of `workers` threads, with `producers` threads posting
// `tasks` tiny tasks in all; one figure per run.
std::vector<double> VornPoolTasksPerSecond(int producers, int workers, int tasks, int runs);
std::vector<double> PocoPoolTasksPerSecond(int producers, int workers, int tasks, int runs);

}  // namespace Bench
