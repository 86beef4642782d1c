/*
 * Gives a benchmark a simulator whose sockets live in a fresh temporary folder, exported through
 * the environment, and a clock that sender and callback can share.
 */
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "pen_simulator/pen_simulator.h"

// A pen simulator in a temporary folder, with the stand-in hidapi library pointed at it.
class BenchRig {
public:
    BenchRig() {
        char pattern[] = "/tmp/vellix-pen-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder_ = pattern;
        setenv(pen_simulator::kSocketFolderVariable, folder_.c_str(), 1);
        sim_ = std::make_unique<pen_simulator::PenSimulator>(folder_);
    }
    ~BenchRig() {
        // Reset by hand, because members are destroyed only after this body and the simulator
        // would otherwise outlive its folder.
        sim_.reset();
        std::filesystem::remove_all(folder_);
    }
    pen_simulator::PenSimulator& Sim() { return *sim_; }

private:
    std::string folder_;
    std::unique_ptr<pen_simulator::PenSimulator> sim_;
};

// Monotonic, so a difference of two readings is unaffected by wall clock changes.
inline std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
