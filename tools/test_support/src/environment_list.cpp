/*
 * Gives a test its environment as it stands and a way to end its process at once.
 */
#include "vorn/test_support/environment_list.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace Vorn::Testing {

EnvironmentList CurrentEnvironmentList() {
    std::size_t entries = 0;
    while (environ[entries] != nullptr) {
        ++entries;
    }
    return {environ, entries};
}

std::string VariableOrUnset(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

void EndTestProcess(int code, const std::string& why) {
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
    }
    // Unlike exit, this runs no atexit handlers or static destructors, and flushes no other
    // streams.
    _exit(code);
}

}  // namespace Vorn::Testing
