#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Vorn {
namespace Http {

// The connections whose peer account needs a slow answer (the account rule may ask the system
// bus) wait here, and one thread of their own answers them in turn, so that the server's I/O
// threads never wait for an answer. Only so many may wait: a crowd of them must not grow
// without end while the bus is slow.
class AdmissionLine {
public:
    using Job = std::function<void()>;

    AdmissionLine(std::string threadName, std::size_t capacity);
    // Stops the line.
    ~AdmissionLine();
    AdmissionLine(const AdmissionLine&) = delete;
    AdmissionLine& operator=(const AdmissionLine&) = delete;

    // False, with `job` dropped, when the line is full or stopped.
    bool Submit(Job job);
    // Drops the waiting jobs (what they hold is released on the calling thread), waits for the
    // one running and ends the thread. Later jobs are refused.
    void Stop();

private:
    void Run();

    const std::string threadName_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace Http
}  // namespace Vorn
