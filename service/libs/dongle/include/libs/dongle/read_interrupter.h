#pragma once

#include <pthread.h>

#include <mutex>
#include <set>

namespace libs {
namespace dongle {

// Ends a reader's long device wait early. hidapi's hidraw wait is a poll() or read() of the
// device, which a report, the device's removal, its time-out or a signal ends; so a thread that
// wants to close the device sends kWakeSignal to each thread inside such a wait, and the wait
// returns -1 (EINTR), since the signal's handler is set without SA_RESTART. The waits have a
// time-out of their own, so a close never depends on the signal ending them.
//
// A signal that comes just before a thread enters its wait is lost, so Interrupt is repeated
// until the waits are over. The signal lies above the custom controls of the service host
// (SIGRTMIN up) and is only ever sent to a thread this class lists, while it is listed.
class ReadInterrupter {
public:
    static int WakeSignal();

    // Brackets one wait on the calling thread: lets the wake signal through to it and
    // lists the thread for Interrupt.
    void Enter();
    void Leave();
    // Sends the wake signal to every thread listed now.
    void Interrupt();

    // Blocks on the calling thread every signal that is neither synchronous (a fault) nor the
    // wake signal, so that signals meant for the process are taken by other threads instead of
    // ending this one's waits as errors. For a thread that does little else but such waits.
    static void KeepProcessSignalsAway();

private:
    std::mutex mutex_;
    std::multiset<pthread_t> readers_;
};

}  // namespace dongle
}  // namespace libs
