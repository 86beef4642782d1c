#pragma once

#include <cstddef>
#include <string>

namespace Vorn::Testing {

// Where the process's list of environment variables is and how many it holds. A write that only
// replaces a value keeps both; one that adds a name may move the list to a larger block and free
// the old one under threads reading it.
struct EnvironmentList {
    char** block;
    std::size_t entries;

    bool operator==(const EnvironmentList& other) const {
        return block == other.block && entries == other.entries;
    }
    bool operator!=(const EnvironmentList& other) const { return !(*this == other); }
};

EnvironmentList CurrentEnvironmentList();

// The value of the variable, or "(unset)".
std::string VariableOrUnset(const char* name);

// Ends a death test's own process with the code, saying why on stderr first: the tests that
// change the environment run in one, so that the test program's stays as it was.
[[noreturn]] void EndTestProcess(int code, const std::string& why);

}  // namespace Vorn::Testing
