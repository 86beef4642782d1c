#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "application/child_program.h"

namespace VornTest {

// A private home for runs of the sample program: its own application-data folder (and so its
// own data folder, log and configuration files) and, when asked for, its own copy of the
// program, so that files can be put into the program's folder too.
class SampleHome {
public:
    SampleHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn-sample-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "appdata");
        std::filesystem::create_directories(root_ / "bin");
        program_ = VORN_SAMPLE_PROGRAM;
    }
    ~SampleHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Runs a copy of the program from a folder of this home from now on.
    void CopyProgram() {
        const std::filesystem::path copy = root_ / "bin" / "vorn_sample_program";
        std::filesystem::copy_file(VORN_SAMPLE_PROGRAM, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        program_ = copy.string();
    }

    std::filesystem::path ProgramDir() const {
        return std::filesystem::path(program_).parent_path();
    }
    std::filesystem::path DataDir() const {
        return root_ / "appdata" / "tavik" / "vorn_sample_program";
    }
    std::filesystem::path Root() const { return root_; }
    std::filesystem::path EventsDir() const { return root_ / "events"; }
    std::filesystem::path EventLogFile() const { return root_ / "eventlog.txt"; }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every program log file of the sample, one after the other.
    std::string ProgramLog() const {
        std::string text;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(DataDir() / "log", ignored)) {
            text += ReadFile(entry.path());
        }
        return text;
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::map<std::string, std::string> Environment() const {
        // Root's programs keep their data under PROGRAMDATA, everybody else's under APPDATA.
        std::map<std::string, std::string> environment{
            {"APPDATA", (root_ / "appdata").string()},
            {"PROGRAMDATA", (root_ / "appdata").string()},
            {"runmode", ""},
            {"VORN_NAMED_EVENTS_DIR", EventsDir().string()},
            {"VORN_EVENTLOG_FILE", EventLogFile().string()}};
        for (const auto& extra : extraEnvironment) {
            environment[extra.first] = extra.second;
        }
        return environment;
    }

    std::map<std::string, std::string> extraEnvironment;

    // Runs the program to its end; output and exit code.
    struct Result {
        int exitCode;
        std::string output;
    };
    Result Run(const std::vector<std::string>& args) const {
        ChildProgram child(program_, args, Environment());
        const int code = child.Wait();
        return {code, child.Output()};
    }

    const std::string& Program() const { return program_; }

private:
    std::filesystem::path root_;
    std::string program_;
};

}  // namespace VornTest
