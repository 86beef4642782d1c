// What scripts/run builds: the target run_programs, as the build tool would make it from nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "desktop_rig/rig_process.h"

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

// The target scripts/run builds makes the programs with what they deploy beside them, and no
// program that CTest runs and nothing of the benchmarks.
TEST(RunProgramsTarget, BuildsTheProgramsWithWhatTheyDeployAndNoTestOrBenchmark) {
    RigProcess commands(
        {VELLIX_MAKE_PROGRAM, "-C", VELLIX_BUILD_DIR, "-t", "commands", "run_programs"}, {});
    ASSERT_EQ(commands.WaitForExit(), 0);
    std::set<std::string> made;
    for (const std::string& command : commands.Lines()) {
        const std::regex output(R"((?: -o |cmake -E copy(?:_if_different)? \S+ )(\S+))");
        for (auto found = std::sregex_iterator(command.begin(), command.end(), output);
             found != std::sregex_iterator(); ++found) {
            made.insert(std::filesystem::path(VELLIX_BUILD_DIR) / (*found)[1].str());
        }
    }
    const std::string build = VELLIX_BUILD_DIR;
    for (const char* needed :
         {"service/app/VellixService", "service/app/coreSystem/HttpServerSystem_vsystem.so",
          "service/app/coreSystem/SystemNotifySystem_vsystem.so",
          "service/app/internalSystem/ApmSystem_vsystem.so", "service/app/vellix_audio_output.so",
          "service/app/vorn_pulse_volume.so", "assistant/src/view/VellixAssistant",
          "assistant/src/view/vellix_tls_endpoint.so", "framework/linux/registry/vorn-reg"}) {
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

}  // namespace
}  // namespace vellix::testing
