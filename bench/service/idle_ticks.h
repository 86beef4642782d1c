#pragma once

namespace ServiceBench {

// Starts the service `runs` times without a desktop (where the machine has no login session with
// one) and `runs` times with a private X server named to it, lets each settle, and prints the
// median and range of what it used over `idleSeconds` idle seconds: CPU ticks beside the goal of
// none, the scheduler's finer milliseconds, and how often its threads were woken. False when the
// service or the X server could not be started.
bool PrintIdleTicks(int runs, int idleSeconds);

}  // namespace ServiceBench
