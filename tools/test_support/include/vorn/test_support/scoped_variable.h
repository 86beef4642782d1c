#pragma once

#include <optional>
#include <string>

namespace Vorn::Testing {

// Sets (or removes) an environment variable of the test program while the object lives, then puts
// back what was there before. For moments when no other thread of the program reads the
// environment: a write may move the list under a reader (environment_list.h).
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value);
    // Removes the variable while the object lives.
    ScopedVariable(std::string name, std::nullopt_t);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> before_;
};

}  // namespace Vorn::Testing
