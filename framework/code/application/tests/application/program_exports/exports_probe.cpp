// A library loaded after the program started. Its references to the two entry points stay open
// until it is loaded, and are then bound to the program's exports.
#include <fstream>
#include <string>

#include "vorn/application/program_exports.h"

extern "C" __attribute__((visibility("default"))) Vorn::ApplicationBase* ProbeGlobalApplication() {
    return ___GetGlobalApplication___();
}

// Registers a callback that appends text to the file at path when the process ends.
extern "C" __attribute__((visibility("default"))) void ProbeRegisterAtExit(const char* path,
                                                                           const char* text) {
    const std::string file = path;
    const std::string line = text;
    ___RegisterAtExitImpl___([file, line] { std::ofstream(file, std::ios::app) << line; });
}

// Registers a callback that, while the list runs, registers one more.
extern "C" __attribute__((visibility("default"))) void ProbeRegisterNested(const char* path,
                                                                           const char* text,
                                                                           const char* later) {
    const std::string file = path;
    const std::string line = text;
    const std::string laterLine = later;
    ___RegisterAtExitImpl___([file, line, laterLine] {
        std::ofstream(file, std::ios::app) << line;
        ProbeRegisterAtExit(file.c_str(), laterLine.c_str());
    });
}
