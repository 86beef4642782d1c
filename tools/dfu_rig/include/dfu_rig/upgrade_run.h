#pragma once

// What the upgrader's tests and benchmark share: an event receiver that records everything and
// can be waited on, and an unpacked firmware package in a temporary folder.

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/dfu/dfu_events.h"

namespace dfu_rig {

// Generous: the tests run on loaded machines; nothing waits this long when all goes well.
constexpr auto kDefaultWait = std::chrono::seconds(30);

class RecordingEvents : public libs::dfu::DFUFirmwareUpgraderEvent {
public:
    void OnException(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock_);
        exceptions_.push_back(message);
        changed_.notify_all();
    }
    void OnCommandProgress(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.push_back(message);
    }
    void OnTransmitProgress(std::uint64_t sent, std::uint64_t total) override {
        std::lock_guard<std::mutex> guard(lock_);
        transmitted_.emplace_back(sent, total);
        transmitTimes_.push_back(std::chrono::steady_clock::now());
        changed_.notify_all();
    }
    void OnFinished() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++finished_;
        changed_.notify_all();
    }

    // Waits until the upgrade finished or failed with at least `exceptions` reports.
    bool WaitForEnd(std::size_t exceptions = 1, std::chrono::milliseconds wait = kDefaultWait) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, wait,
                                 [&] { return finished_ > 0 || exceptions_.size() >= exceptions; });
    }
    bool WaitForBytesSent(std::uint64_t bytes) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, kDefaultWait, [&] {
            return !transmitted_.empty() && transmitted_.back().first >= bytes;
        });
    }

    std::vector<std::string> Exceptions() const {
        std::lock_guard<std::mutex> guard(lock_);
        return exceptions_;
    }
    std::vector<std::string> Progress() const {
        std::lock_guard<std::mutex> guard(lock_);
        return progress_;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Transmitted() const {
        std::lock_guard<std::mutex> guard(lock_);
        return transmitted_;
    }
    // When each transmit progress arrived: just before its packet was sent.
    std::vector<std::chrono::steady_clock::time_point> TransmitTimes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return transmitTimes_;
    }
    int Finished() const {
        std::lock_guard<std::mutex> guard(lock_);
        return finished_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> exceptions_;
    std::vector<std::string> progress_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> transmitted_;
    std::vector<std::chrono::steady_clock::time_point> transmitTimes_;
    int finished_ = 0;
};

// Bytes that differ from position to position, so that a lost or repeated packet shows.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// A temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vellix-dfu-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace dfu_rig
