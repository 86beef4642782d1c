#pragma once

#include <cstddef>

namespace vellix::testing {

// While it lives, the largest block the calling thread asked operator new for (a vector's buffer,
// say); this test program replaces operator new to see them. One at a time on a thread.
class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t Bytes() const { return largest_; }

private:
    std::size_t largest_ = 0;
};

}  // namespace vellix::testing
