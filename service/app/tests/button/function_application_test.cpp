#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "button/function_application.h"
#include "button/session_programs.h"
#include "desktop_rig/rig_process.h"
#include "vorn/process/session_user.h"

namespace {

namespace fs = std::filesystem;

// Programs start for this test's own account, with its environment and a record file.
std::shared_ptr<libs::button::SessionPrograms> ProgramsForThisUser(const fs::path& record) {
    return std::make_shared<libs::button::SessionPrograms>([record] {
        std::vector<std::string> environment = Vorn::Processes::ProcessEnvironment();
        environment.push_back("VORN_RECORD_FILE=" + record.string());
        return Vorn::Processes::DescribeUser(getuid(), environment);
    });
}

bool WaitForFile(const fs::path& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

struct ApplicationFixture : ::testing::Test {
    ApplicationFixture()
        : folder(fs::temp_directory_path() / ("vellix_app_" + std::to_string(getpid()))) {
        fs::create_directories(folder);
        function.toastCallback = [this](std::string_view text) { toasts.emplace_back(text); };
    }
    ~ApplicationFixture() override { fs::remove_all(folder); }

    fs::path folder;
    libs::button::FunctionApplication function{ProgramsForThisUser(folder / "record")};
    std::vector<std::string> toasts;
};

TEST_F(ApplicationFixture, StartsTheConfiguredProgramOnTheDesktop) {
    EXPECT_TRUE(function.StartProcess(DesktopRig::RigProgram("vorn_record_args")));
    EXPECT_TRUE(WaitForFile(folder / "record"));
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(function.IsActive());
}

// A path that names nothing (or nothing at all) is told to the user and starts nothing.
TEST_F(ApplicationFixture, AMissingPathIsToldToTheUser) {
    for (const std::string& path : {(folder / "gone.exe").string(), std::string()}) {
        EXPECT_FALSE(function.StartProcess(path)) << path;
    }
    EXPECT_EQ(toasts, (std::vector<std::string>(2, "当前路径下无法找到设置的应用，请重新配置")));
    EXPECT_FALSE(fs::exists(folder / "record"));
}

}  // namespace
