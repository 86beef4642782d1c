#pragma once

#include <sys/types.h>

#include <tuple>
#include <vector>

namespace Vorn {

// Marks close-on-exec every descriptor that is opened while it lives (none is closed). For a
// library call that opens descriptors without the flag and offers no way to reach them
// (libmosquitto's wake-up socket pair, libcurl's): a program this process starts must inherit
// none of them. What another thread opens meanwhile is marked too, which only does what that
// thread's opener should have done.
class NewDescriptorsCloseOnExec {
public:
    // Notes the descriptors open now.
    NewDescriptorsCloseOnExec();
    // Marks the others.
    ~NewDescriptorsCloseOnExec();

    NewDescriptorsCloseOnExec(const NewDescriptorsCloseOnExec&) = delete;
    NewDescriptorsCloseOnExec& operator=(const NewDescriptorsCloseOnExec&) = delete;

    // A descriptor as it is told apart from a later one under the same number.
    using Identity = std::tuple<int, dev_t, ino_t>;

private:
    std::vector<Identity> before_;
};

}  // namespace Vorn
