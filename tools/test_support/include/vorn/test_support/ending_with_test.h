#pragma once

#include <string>
#include <vector>

namespace Vorn::Testing {

// The command line that runs `argv` (argv[0] a program's path) so that the program ends with the
// test's process however that ends (vorn_ends_with_test): for every server and stand-in a test
// starts, which its owner otherwise ends only when the test ends normally. The program keeps the
// process id the start gives (for signals, waitpid). It is ended with the thread that starts it:
// start it from the thread that runs the test, not from a thread that ends earlier.
std::vector<std::string> EndingWithTest(const std::vector<std::string>& argv);

// The same for a list of C strings ending with a null pointer, as posix_spawn and execve take:
// the texts live in `texts`, the pointers into them in the result.
std::vector<char*> EndingWithTest(char* const* argv, std::vector<std::string>& texts);

}  // namespace Vorn::Testing
