#include "vorn/thread/thread_pool_system.h"

#include <cstdint>
#include <string>
#include <thread>

#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"

namespace Vorn {

namespace {

constexpr const char* kName = "ThreadPoolSystem";

// A count from the configuration; negative text would otherwise wrap round to a huge count.
unsigned int ReadCount(const Configuration& configuration, const std::string& key,
                       unsigned int defaultValue) {
    if (configuration.GetInt64(key, 0) < 0) {
        return defaultValue;
    }
    return configuration.GetUInt(key, defaultValue);
}

}  // namespace

Component::ThreadPool::~ThreadPool() = default;

Component::ThreadPool* GetThreadPool() {
    ApplicationBase* application = GetGlobalApplication();
    if (application == nullptr) {
        return nullptr;
    }
    return dynamic_cast<Component::ThreadPool*>(application->FindSubsystem(kName).get());
}

ThreadPoolSystem::ThreadPoolSystem() = default;

ThreadPoolSystem::~ThreadPoolSystem() = default;

const char* ThreadPoolSystem::Name() const {
    return kName;
}

void ThreadPoolSystem::Post(std::shared_ptr<std::function<void()>> task) {
    auto state = LockState();
    if (IsActive()) {
        pool_->Post(task);
    }
}

void ThreadPoolSystem::Post(std::function<void()> task) {
    auto state = LockState();
    if (IsActive()) {
        pool_->Post(task);
    }
}

Vorn::ThreadPool* ThreadPoolSystem::GetPool() {
    return pool_.get();
}

bool ThreadPoolSystem::Initialize(Configuration& configuration) {
    const unsigned int coreSize = ReadCount(configuration, "threadpool.size", 1);
    const bool expansion = configuration.GetBool("threadpool.expansion", true);
    const unsigned int maxSize =
        ReadCount(configuration, "threadpool.maxsize", std::thread::hardware_concurrency());
    auto pool = std::make_unique<Vorn::ThreadPool>(coreSize, expansion, maxSize);
    if (configuration.Has("threadpool.blocksize")) {
        pool->SetBlockSize(ReadCount(configuration, "threadpool.blocksize", 1));
    }
    pool->SetName(kName);
    pool->SetExceptionCallback([](const std::exception& error) {
        VORN_HOOK_LOG("Vorn::ThreadPoolSystem::Initialize", LogError)
            << "ThreadPoolSystem exception:" << error.what();
    });
    {
        auto state = LockState();
        pool_.swap(pool);
        SetActive(true);
    }
    // A pool from an earlier Initialize stops here, outside the state lock.
    pool.reset();
    return true;
}

void ThreadPoolSystem::Uninitialize() {
    std::unique_ptr<Vorn::ThreadPool> pool;
    {
        auto state = LockState();
        SetActive(false);
        pool = std::move(pool_);
    }
    // Destroyed (and so stopped) outside the state lock, for the same reason as in Stop.
    pool.reset();
}

void ThreadPoolSystem::Stop() {
    SetActive(false);
    // Not under the state lock: a task that posts while the pool stops must not wait for it.
    if (pool_) {
        pool_->Stop();
    }
}

}  // namespace Vorn
