#pragma once

namespace ServiceBench {

// Starts the service `runs` times with a QX2 pen linked through the pen simulator's dongle and
// its speech link up to the fake speech service on a private broker, lets each settle, and
// prints how often the whole service was switched off a CPU (voluntary and involuntary context
// switches of all its threads) over `silentSeconds` seconds in which the pen says nothing: the
// median and range beside the goal, and the threads that took the switches in the last run.
// False when no run could be measured.
bool PrintLinkedPenWakeups(int runs, int silentSeconds);

}  // namespace ServiceBench
