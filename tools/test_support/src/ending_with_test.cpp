/*
 * Puts the helper program and this process's id in front of a command line, so that the command is
 * started through the helper.
 */
#include "vorn/test_support/ending_with_test.h"

#include <unistd.h>

#include "vorn/test_support/program_run.h"

namespace Vorn::Testing {

std::vector<std::string> EndingWithTest(const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {VORN_ENDS_WITH_TEST_PROGRAM, std::to_string(getpid())};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// The pointers returned lead into texts, which must outlive them unchanged.
std::vector<char*> EndingWithTest(char* const* argv, std::vector<std::string>& texts) {
    std::vector<std::string> given;
    for (char* const* arg = argv; *arg; ++arg) {
        given.emplace_back(*arg);
    }
    texts = EndingWithTest(given);
    return CStrings(texts);
}

}  // namespace Vorn::Testing
