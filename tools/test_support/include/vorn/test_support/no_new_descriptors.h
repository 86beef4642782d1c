#pragma once

#include <sys/resource.h>

namespace Vorn::Testing {

// While it lives, the test program can open no new descriptor: its limit of open descriptors is
// lowered to none, as when a process has used up its limit. What is open stays open. For moments
// when no other thread of the program opens files.
class NoNewDescriptors {
public:
    NoNewDescriptors();
    ~NoNewDescriptors();
    NoNewDescriptors(const NoNewDescriptors&) = delete;
    NoNewDescriptors& operator=(const NoNewDescriptors&) = delete;

    // False when the limit could not be lowered; the test then shows nothing.
    bool Lowered() const { return lowered_; }

private:
    rlimit before_{};
    bool lowered_ = false;
};

}  // namespace Vorn::Testing
