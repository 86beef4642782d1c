#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ZintuUpdate3 {

// How an installer run ended.
enum class InstallerOutcome { kSucceeded, kFailed, kNotStarted, kTimedOut, kAbandoned };

// Starts argv[0] with the other entries as its arguments (posix_spawn, no shell), with the fixed
// environment of a helper (Vorn::HelperEnvironment), and waits until it ends, the time-out passes
// (it is then killed) or stopFd becomes readable (it is left running). exitCode holds the exit
// status or the signal's number.
InstallerOutcome RunInstaller(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, int stopFd, int& exitCode);

// The arguments of a setup text: its white-space separated words, taken literally.
std::vector<std::string> SplitSetupArgs(const std::string& text);

}  // namespace ZintuUpdate3
