#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "access_policy.h"

namespace Vorn {
namespace Http {

// The connections whose peer account needs a slow answer (the account rule may ask the system
// bus) wait here, and one thread of their own answers them, so that the server's I/O threads never
// wait for an answer. The connections of one account wait together: one answer settles all of
// them, those that come while it is sought included. Accounts take turns in the order they came.
// Only so many connections may wait (those whose answer is being sought when they came no longer
// wait in line), in all and of one account: a crowd of one account's connections must neither grow
// without end while the bus is slow nor keep another account's out.
class AdmissionLine {
public:
    // The account rule's answer for the account: may take long.
    using Ask = std::function<Refusal(std::uint32_t uid)>;
    // Starts a waiting connection with its account's answer, on the line's thread.
    using Settle = std::function<void(Refusal answer)>;

    AdmissionLine(std::string threadName, std::size_t capacity, std::size_t capacityPerAccount,
                  Ask ask);
    // Stops the line.
    ~AdmissionLine();
    AdmissionLine(const AdmissionLine&) = delete;
    AdmissionLine& operator=(const AdmissionLine&) = delete;

    // How a connection's place in the line is counted.
    enum class Place {
        // A connection that asks to be let in: it takes a place, and is refused when none is left.
        Counted,
        // A connection already let in that asks again before a request (its account may have lost
        // its right since): it takes no place, since each open connection asks once at a time and
        // the open connections are bounded already; a crowd of new connections must not refuse it.
        Uncounted,
    };

    // False, with `settle` dropped, when the line or the account's part of it is full (for a
    // counted place), or the line is stopped.
    bool Submit(std::uint32_t uid, Settle settle, Place place = Place::Counted);
    // Drops the waiting connections (what they hold is released on the calling thread), waits for
    // the answer being sought and ends the thread. Later connections are refused.
    void Stop();

private:
    void Run();
    // Takes the account's connections out of the line for its answer to be sought; false when
    // the line is stopped.
    bool TakeTurn(std::uint32_t& uid);
    // Settles the connections of the account asked for with the answer; without one (the rule
    // failed) they are dropped.
    void SettleAsked(std::optional<Refusal> answer);

    const std::string threadName_;
    const std::size_t capacity_;
    const std::size_t capacityPerAccount_;
    const Ask ask_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The connections of one account waiting in line, and how many of them take a place.
    struct AccountWaiting {
        std::vector<Settle> settles;
        std::size_t counted = 0;
    };
    // The connections waiting in line, by account. Those of the account whose answer is being
    // sought came meanwhile, and take that answer.
    std::map<std::uint32_t, AccountWaiting> waiting_;
    // The accounts whose answer is still to be sought, in the order they came.
    std::deque<std::uint32_t> turns_;
    // The counted places taken.
    std::size_t waitingCount_ = 0;
    // The account whose answer is being sought, and its connections that had waited for it.
    std::optional<std::uint32_t> asked_;
    std::vector<Settle> askedFor_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace Http
}  // namespace Vorn
