#pragma once

#include <string>

namespace Vorn::Testing {

// Writes at `path` a stand-in program that records how it was run: a script that names `record`
// to the argument recorder at `recorder` (vorn_record_args) and becomes it, its arguments passed
// on. For programs that get an environment the test cannot name the record file in: an installer
// (a fixed environment of its starter's), a program started for the user (the user's).
void WriteRecordingProgram(const std::string& path, const std::string& recorder,
                             const std::string& record);

}  // namespace Vorn::Testing
