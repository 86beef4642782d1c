/*
 * Passes each call to a ThreadPoolImpl, which keeps the queue, the locks and the workers, so the
 * public class holds no logic of its own.
 */
#include "vorn/thread/thread_pool.h"

#include "thread/thread_pool_impl.h"

namespace Vorn {

ThreadPool::ThreadPool(unsigned int coreSize, bool expansion, unsigned int maxSize)
    : impl_(std::make_unique<ThreadPoolImpl>(coreSize, expansion, maxSize)) {}

// Defaulted here, where ThreadPoolImpl is a complete type; destroying it runs Stop, which drops
// the tasks still queued.
ThreadPool::~ThreadPool() = default;

void ThreadPool::Post(const std::function<void()>& task) {
    // An empty function still makes a non-null task: it throws std::bad_function_call in the
    // worker, not here.
    impl_->Post(std::make_shared<std::function<void()>>(task));
}

void ThreadPool::Post(const Task& task) {
    impl_->Post(task);
}

void ThreadPool::SetName(const std::string& prefix) {
    impl_->SetName(prefix);
}

void ThreadPool::SetBlockSize(unsigned int blockSize) {
    impl_->SetBlockSize(blockSize);
}

void ThreadPool::SetExceptionCallback(const ExceptionCallback& callback) {
    impl_->SetExceptionCallback(callback);
}

void ThreadPool::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    impl_->SetIdleTimeout(timeout);
}

void ThreadPool::Stop() {
    impl_->Stop();
}

void ThreadPool::StopWorkers() {
    impl_->StopWorkers();
}

std::size_t ThreadPool::WorkerCount() const {
    return impl_->WorkerCount();
}

std::size_t ThreadPool::QueuedCount() const {
    return impl_->QueuedCount();
}

}  // namespace Vorn
