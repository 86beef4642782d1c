#include "admission_line.h"

#include <exception>
#include <system_error>
#include <utility>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Http {

AdmissionLine::AdmissionLine(std::string threadName, std::size_t capacity)
    : threadName_(std::move(threadName)), capacity_(capacity) {}

AdmissionLine::~AdmissionLine() {
    Stop();
}

bool AdmissionLine::Submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || waiting_.size() >= capacity_) {
            return false;
        }
        // Started with the first job: most servers never meet a peer that needs one.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void AdmissionLine::Stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        dropped.swap(waiting_);
    }
    wake_.notify_one();
    dropped.clear();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AdmissionLine::Run() {
    SetCurrentThreadName(threadName_);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
            if (stopped_) {
                return;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::Http::AdmissionLine", LogError)
                << "admitting a connection failed: " << error.what();
        } catch (...) {
            VORN_HOOK_LOG("Vorn::Http::AdmissionLine", LogError) << "admitting a connection failed";
        }
    }
}

}  // namespace Http
}  // namespace Vorn
