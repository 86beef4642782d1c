/*
 * Runs work that may block on a FIFO in a thread of its own and tells whether it ended in time
 * without a writer. If it did not, writers are supplied until it ends, so that the thread can be
 * joined.
 */
#include "vorn/test_support/fifo_release.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace Vorn::Testing {

namespace {

void ReleaseReaders(const std::vector<std::string>& fifos) {
    static const char kBytes[256] = {};
    for (const std::string& fifo : fifos) {
        // With O_NONBLOCK the open fails when nobody has the FIFO open for reading, instead of
        // waiting for a reader.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            (void)!write(writer, kBytes, sizeof kBytes);
            close(writer);
        }
    }
}

}  // namespace

bool EndsWithoutAWriter(const std::function<void()>& work, const std::vector<std::string>& fifos,
                        std::chrono::milliseconds patience) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "FifoReader");
        work();
        done.set_value();
    });
    const bool inTime = ended.wait_for(patience) == std::future_status::ready;
    // Repeated, since the work may open another FIFO after one release.
    while (ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        ReleaseReaders(fifos);
    }
    worker.join();
    return inTime;
}

}  // namespace Vorn::Testing
