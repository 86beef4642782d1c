#pragma once

#include <string>

namespace Vorn::Platform {

// The holder's end of an event's knock channel: a FIFO beside the event that only the event's
// account reads and every account may write to. What arrives means "someone knocked" and nothing
// more; its bytes are drained unread. Made by NamedEvent::ListenForKnocks.
class KnockListener {
public:
    KnockListener(int fifo, int wake);
    ~KnockListener();
    KnockListener(const KnockListener&) = delete;
    KnockListener& operator=(const KnockListener&) = delete;

    // Waits until someone knocks (true) or Interrupt is called (false, now and at every later
    // call). Knocks that came since the last call count as one.
    bool Wait();
    // Safe from any thread.
    void Interrupt();

private:
    bool DrainKnocks();

    int fifo_;
    int wake_;
};

}  // namespace Vorn::Platform
