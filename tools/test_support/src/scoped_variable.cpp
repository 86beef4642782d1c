/*
 * Sets or unsets an environment variable for the life of an object, then puts back what was there.
 */
#include "vorn/test_support/scoped_variable.h"

#include <cstdlib>

namespace Vorn::Testing {

ScopedVariable::ScopedVariable(std::string name, const std::string& value)
    : ScopedVariable(std::move(name), std::nullopt) {
    // The constructor delegated to has already saved the old value.
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::ScopedVariable(std::string name, std::nullopt_t) : name_(std::move(name)) {
    if (const char* before = std::getenv(name_.c_str())) {
        // Left empty for a variable that was not set, so that the destructor unsets it again.
        before_ = before;
    }
    unsetenv(name_.c_str());
}

ScopedVariable::~ScopedVariable() {
    if (before_) {
        setenv(name_.c_str(), before_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace Vorn::Testing
