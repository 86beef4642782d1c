#pragma once

// A pen simulator in a temporary folder, with the stand-in hidapi library pointed at it, and a
// receiver callback that tests can wait on.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/common/object/object.h"
#include "pen_simulator/pen_simulator.h"

namespace dongle_rig {

constexpr auto kWait = std::chrono::seconds(5);

// Collects the message objects that reach a receiver's callback.
class Collected {
public:
    void Add(const std::shared_ptr<libs::common::object::Object>& object) {
        std::lock_guard<std::mutex> lock(mutex_);
        objects_.push_back(object);
        changed_.notify_all();
    }
    // The lambda holds a bare this, so the Collected must outlive whatever keeps the callback.
    auto Callback() {
        return [this](const std::shared_ptr<libs::common::object::Object>& o) { Add(o); };
    }
    // Counts all objects since construction, so it returns true at once when enough are already
    // there, and false after kWait.
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return objects_.size() >= count; });
    }
    std::vector<std::shared_ptr<libs::common::object::Object>> Objects() {
        std::lock_guard<std::mutex> lock(mutex_);
        return objects_;
    }
    std::vector<std::uint32_t> Types() {
        std::vector<std::uint32_t> types;
        for (const auto& o : Objects()) {
            types.push_back(o->GetType());
        }
        return types;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<libs::common::object::Object>> objects_;
};

class DongleRigTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, dlsym(RTLD_DEFAULT, "vellix_fake_hidapi_loaded"))
            << "the stand-in hidapi library is not loaded; is its folder on LD_LIBRARY_PATH?";
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vellix-dongle-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder_ = pattern;
        setenv(pen_simulator::kSocketFolderVariable, folder_.c_str(), 1);
        sim_ = std::make_unique<pen_simulator::PenSimulator>(folder_);
    }
    void TearDown() override {
        sim_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string folder_;
    std::unique_ptr<pen_simulator::PenSimulator> sim_;
};

}  // namespace dongle_rig
