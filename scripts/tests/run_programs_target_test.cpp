// What scripts/run builds: the target run_programs, as the build tool would make it from nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "desktop_rig/rig_process.h"
#include "vorn/test_support/text_file.h"

namespace vellix::testing {
namespace {

using DesktopRig::RigProcess;

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The files of the build folder that the build tool makes for `target` (every default target
// when empty), as the build tool would make them from nothing.
std::set<std::string> FilesMadeFor(const std::string& target) {
    std::vector<std::string> argv = {VELLIX_MAKE_PROGRAM, "-C", VELLIX_BUILD_DIR, "-t", "commands"};
    if (!target.empty()) {
        argv.push_back(target);
    }
    RigProcess commands(argv, {});
    EXPECT_EQ(commands.WaitForExit(), 0);
    std::set<std::string> made;
    for (const std::string& command : commands.Lines()) {
        const std::regex output(R"((?: -o |cmake -E copy(?:_if_different)? \S+ )(\S+))");
        for (auto found = std::sregex_iterator(command.begin(), command.end(), output);
             found != std::sregex_iterator(); ++found) {
            made.insert(std::filesystem::path(VELLIX_BUILD_DIR) / (*found)[1].str());
        }
    }
    return made;
}

// The target scripts/run builds makes the programs with what they deploy beside them, and no
// program that CTest runs and nothing of the benchmarks.
TEST(RunProgramsTarget, BuildsTheProgramsWithWhatTheyDeployAndNoTestOrBenchmark) {
    const std::set<std::string> made = FilesMadeFor("run_programs");
    const std::string build = VELLIX_BUILD_DIR;
    for (const char* needed :
         {"service/app/VellixService", "service/app/coreSystem/HttpServerSystem_vsystem.so",
          "service/app/coreSystem/SystemNotifySystem_vsystem.so",
          "service/app/internalSystem/ApmSystem_vsystem.so", "service/app/vorn_sound_helper",
          "assistant/src/view/VellixAssistant", "assistant/src/view/vellix_tls_endpoint.so",
          "framework/linux/registry/vorn-reg"}) {
        EXPECT_EQ(made.count(build + "/" + needed), 1u) << needed;
    }

    RigProcess listing({VELLIX_CTEST_COMMAND, "--test-dir", build, "--show-only=json-v1"}, {});
    ASSERT_EQ(listing.WaitForExit(), 0);
    const auto tests = nlohmann::json::parse(Joined(listing.Lines()))["tests"];
    ASSERT_FALSE(tests.empty());
    for (const auto& test : tests) {
        if (test.contains("command") && !test["command"].empty()) {
            const std::string program = test["command"][0];
            EXPECT_EQ(made.count(program), 0u) << program;
        }
    }
    for (const std::string& file : made) {
        EXPECT_NE(file.rfind(build + "/bench/", 0), 0u) << file;
    }
}

// `cmake --install` after scripts/run: every file of the build folder that the install scripts
// take is there, either made for run_programs or written when the tree was configured (no build
// step makes it).
TEST(RunProgramsTarget, MakesEveryBuiltFileThatInstallingTakes) {
    const std::set<std::string> forRun = FilesMadeFor("run_programs");
    const std::set<std::string> built = FilesMadeFor("");
    ASSERT_FALSE(built.empty());
    const std::string build = VELLIX_BUILD_DIR;
    // The top folder's script and those it includes, the other folders' scripts, by their paths.
    std::set<std::string> installed;
    std::set<std::string> scripts;
    std::vector<std::string> toRead = {build + "/cmake_install.cmake"};
    const std::regex quoted("\"(/[^\"$:]+)\"");
    while (!toRead.empty()) {
        const std::string path = toRead.back();
        toRead.pop_back();
        if (!scripts.insert(path).second) {
            continue;
        }
        const std::string script = Vorn::Testing::ReadText(path);
        for (auto found = std::sregex_iterator(script.begin(), script.end(), quoted);
             found != std::sregex_iterator(); ++found) {
            const std::string file = (*found)[1].str();
            if (file.rfind(build + "/", 0) != 0) {
                continue;
            }
            if (std::filesystem::path(file).filename() == "cmake_install.cmake") {
                toRead.push_back(file);
            } else {
                installed.insert(file);
            }
        }
    }
    ASSERT_FALSE(installed.empty());
    for (const std::string& file : installed) {
        EXPECT_TRUE(forRun.count(file) == 1 || built.count(file) == 0) << file;
    }
}

}  // namespace
}  // namespace vellix::testing
