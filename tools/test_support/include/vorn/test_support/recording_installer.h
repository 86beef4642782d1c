#pragma once

#include <string>

namespace Vorn::Testing {

// Writes at `path` a stand-in installer that records how it was run: a script that names `record`
// to the argument recorder at `recorder` (vorn_record_args) and becomes it, its arguments passed
// on. An installer runs with a fixed environment of its starter's, in which the test could not
// name the record file itself.
void WriteRecordingInstaller(const std::string& path, const std::string& recorder,
                             const std::string& record);

}  // namespace Vorn::Testing
