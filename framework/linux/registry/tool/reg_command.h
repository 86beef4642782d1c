#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Vorn::Registry {

// Exit codes of vorn-reg.
constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

// Runs one vorn-reg command line (without the program name); prints data on `out` and
// messages on `err`, and returns the exit code.
int RunRegCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Vorn::Registry
