#include "vorn/test_support/no_new_descriptors.h"

namespace Vorn::Testing {

NoNewDescriptors::NoNewDescriptors() {
    if (getrlimit(RLIMIT_NOFILE, &before_) == 0) {
        rlimit none = before_;
        none.rlim_cur = 0;  // the hard limit stays, so that the old limit can be put back
        lowered_ = setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
}

NoNewDescriptors::~NoNewDescriptors() {
    if (lowered_) {
        setrlimit(RLIMIT_NOFILE, &before_);
    }
}

}  // namespace Vorn::Testing
