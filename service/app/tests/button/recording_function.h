/*
 * Appends each received action as text to a vector the test owns, so that one vector shows the
 * order in which several functions were called. Activating only flips a flag and leaves no entry.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "button/function_base.h"

// A function that writes "<name>:<action>" into a log shared by several of them.
class RecordingFunction : public libs::button::FunctionBase {
public:
    RecordingFunction(std::string name, std::vector<std::string>& log, std::mutex& mutex)
        : name_(std::move(name)), log_(log), mutex_(mutex) {}
    void Activate() override { active_ = true; }
    void Deactivate() override { active_ = false; }
    bool IsActive() override { return active_; }
    void OnKeyReceived(libs::button::HotKeyAction action) override {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(name_ + ":" + std::to_string(static_cast<int>(action)));
    }

private:
    std::string name_;
    // Held by reference, like the mutex: both must outlive this object, and whoever reads the log
    // while actions may arrive must take the same mutex.
    std::vector<std::string>& log_;
    std::mutex& mutex_;
};
