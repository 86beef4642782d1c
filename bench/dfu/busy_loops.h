#pragma once

#include <sys/types.h>

#include <vector>

namespace dfu_bench {

// Child processes that each spin on a processor until the object goes, so that the transfer is
// measured on a loaded machine. Processes rather than threads: the benchmark's own CPU time then
// stays the transfer's.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count);
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    unsigned Count() const { return static_cast<unsigned>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

}  // namespace dfu_bench
