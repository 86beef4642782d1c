#include "vorn/test_support/recording_program.h"

#include "vorn/test_support/text_file.h"

namespace Vorn::Testing {

namespace {

// The text as one word of the shell, taken literally.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

void WriteRecordingProgram(const std::string& path, const std::string& recorder,
                             const std::string& record) {
    WriteText(path, "#!/bin/sh\nVORN_RECORD_FILE=" + Quoted(record) + " exec " + Quoted(recorder) +
                        " \"$@\"\n");
}

}  // namespace Vorn::Testing
