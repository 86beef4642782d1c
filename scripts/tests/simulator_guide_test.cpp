// The pen simulator's guide, docs/pen_simulator.md, run from the file itself as a newcomer follows
// it. "Trying it": its first block in one terminal (the simulator then reads the commands typed
// there), its second block in another, then the simulator's commands. "With scripts/run": its
// blocks in two terminals of an account of their own, whose sudo runs scripts/run as root.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "first_run_test.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace vellix::testing {
namespace {

using Vorn::Testing::Eventually;

// The fenced blocks of the guide's section with this title, in their order.
std::vector<std::string> GuideBlocks(const std::string& title) {
    std::ifstream guide(VELLIX_SOURCE_DIR "/docs/pen_simulator.md");
    std::vector<std::string> blocks;
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(guide, line);) {
        if (StartsWith(line, "## ")) {
            inSection = line == "## " + title;
        } else if (inSection && StartsWith(line, "```")) {
            inBlock = !inBlock;
            if (inBlock) {
                blocks.emplace_back();
            }
        } else if (inSection && inBlock) {
            blocks.back() += line + "\n";
        }
    }
    return blocks;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class SimulatorGuideTest : public FirstRunTest {
protected:
    void TearDown() override {
        FirstRunTest::TearDown();
        program_.reset();
        simulator_.reset();
        account_.reset();  // once nothing of the account's runs
    }

    std::string Printed(DesktopRig::RigProcess& terminal) {
        std::string text;
        for (const auto& line : terminal.Lines()) {
            text += line + "\n";
        }
        return text;
    }
    std::string AwaitSimulatorLine(const std::string& prefix) {
        return simulator_->WaitForLine(
            [&](const std::string& line) { return StartsWith(line, prefix); });
    }
    // The count of dongle opens in the simulator's answer to "stats"; -1 when it gave none.
    int OpensInStats() {
        const std::string stats = AwaitSimulatorLine("inits ");
        std::smatch opens;
        return std::regex_search(stats, opens, std::regex(R"(opens (\d+))"))
                   ? std::stoi(opens[1].str())
                   : -1;
    }

    std::unique_ptr<DesktopRig::RigProcess> simulator_;
    std::unique_ptr<DesktopRig::RigProcess> program_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
};

TEST_F(SimulatorGuideTest, TryingItAsWrittenReachesTheProgramAndTheDesktop) {
    const auto blocks = GuideBlocks("Trying it");
    ASSERT_EQ(blocks.size(), 3u) << "two terminals' commands, then the simulator's";

    simulator_ = sandbox_.Start({"/bin/bash", "-c", blocks[0]});
    ASSERT_FALSE(AwaitSimulatorLine("pen simulator listening").empty()) << Printed(*simulator_);
    program_ = sandbox_.Start({"/bin/bash", "-c", blocks[1]});
    // A newcomer waits until the program has started (it has published where it listens), with
    // its hot keys on the desktop the guide names.
    ASSERT_TRUE(Eventually([&] { return !sandbox_.ServiceRecord("port").empty(); }))
        << Printed(*program_);
    // The hot keys are grabbed by a helper the program starts, which logs when they listen.
    EXPECT_TRUE(Eventually([&] {
        return sandbox_.ServiceLog().find("hot keys listen on the desktop") != std::string::npos;
    })) << sandbox_.ServiceLog();

    for (const std::string& command : Lines(blocks[2])) {
        if (StartsWith(command, "stats")) {
            // The program talks to the pen through the dongle it opened.
            ASSERT_FALSE(AwaitSimulatorLine("written to external: ").empty())
                << Printed(*simulator_) << Printed(*program_);
        }
        simulator_->WriteLine(command);
    }
    EXPECT_GE(OpensInStats(), 1) << Printed(*simulator_);
    EXPECT_EQ(Printed(*simulator_).find("no program connected"), std::string::npos);
}

// sudo as the account's terminal knows it: the command goes to the test, which runs it as root
// with SUDO_USER naming the account, as sudo would; the terminal then waits, as it would.
constexpr const char* kSudoStandIn =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$SUDO_REQUEST.part\" && mv \"$SUDO_REQUEST.part\" "
    "\"$SUDO_REQUEST\"\n"
    "exec sleep 3600\n";

TEST_F(SimulatorGuideTest, WithScriptsRunTheUsersSimulatorPlugsForTheServiceOfRoot) {
    const auto blocks = GuideBlocks("With scripts/run");
    ASSERT_EQ(blocks.size(), 2u) << "the terminal that runs scripts/run, then the simulator's";
    std::string whyNot;
    account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    const auto* account = account_.get();
    if (!account) {
        GTEST_SKIP() << "this test needs a second account, and none can be made: " << whyNot;
    }
    // The account's terminals: in the stand-in repository, with a runtime folder of its own, and
    // sudo standing in first on their PATH.
    const std::string runtime = sandbox_.Path("account-runtime");
    const std::string sudo = sandbox_.Path("sudo-bin/sudo");
    const std::string request = runtime + "/sudo-request";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(sandbox_.Path("sudo-bin"));
    Vorn::Testing::WriteText(sudo, kSudoStandIn);
    ASSERT_EQ(chmod(sandbox_.Path("").c_str(), 0711), 0);
    ASSERT_EQ(chmod(sandbox_.Path("sudo-bin").c_str(), 0755), 0);
    ASSERT_EQ(chmod(sudo.c_str(), 0755), 0);
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chown(runtime.c_str(), account->Uid(), account->Gid()), 0);
    const std::vector<std::string> asAccount{"/usr/bin/setpriv",
                                             "--reuid=" + std::to_string(account->Uid()),
                                             "--regid=" + std::to_string(account->Gid()),
                                             "--clear-groups",
                                             "--",
                                             "/bin/bash",
                                             "-c"};
    const std::vector<std::string> accountsTerminal{
        "XDG_RUNTIME_DIR=" + runtime, "SUDO_REQUEST=" + request,
        "PATH=" + sandbox_.Path("sudo-bin") + ":" + getenv("PATH")};
    const auto asAccountRunning = [&](const std::string& block) {
        auto argv = asAccount;
        argv.push_back(block);
        return sandbox_.Start(argv, accountsTerminal);
    };

    program_ = asAccountRunning(blocks[0]);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(request); })) << Printed(*program_);
    std::vector<std::string> command{"env", "SUDO_USER=" + account->Name()};
    for (const auto& word : Lines(Vorn::Testing::ReadText(request))) {
        command.push_back(word);
    }
    auto script = sandbox_.Start(command);
    const std::string ready = script->WaitForLine(
        [](const std::string& line) { return StartsWith(line, "VellixService is ready"); },
        std::chrono::seconds(90));
    ASSERT_FALSE(ready.empty()) << Printed(*script);
    EXPECT_EQ(sandbox_.BuildCalls(),
              std::vector<std::string>{"run_programs vellix-pen-sim vellix_fake_hidapi"});

    simulator_ = asAccountRunning(blocks[1]);
    ASSERT_FALSE(AwaitSimulatorLine("pen simulator listening").empty()) << Printed(*simulator_);
    // The service runs already: the simulator does not tell how to start it.
    EXPECT_EQ(Printed(*simulator_).find("start the program"), std::string::npos)
        << Printed(*simulator_);
    simulator_->WriteLine("pen qx1");
    simulator_->WriteLine("present external");
    // The program talks to the pen through the dongle it opened.
    EXPECT_FALSE(AwaitSimulatorLine("written to external: ").empty())
        << Printed(*simulator_) << Printed(*script);
    simulator_->WriteLine("stats");
    EXPECT_GE(OpensInStats(), 1) << Printed(*simulator_);
    EXPECT_EQ(Printed(*simulator_).find("not heard"), std::string::npos) << Printed(*simulator_);
    EXPECT_EQ(script->Signal(SIGINT), 0) << Printed(*script);  // Ctrl+C
}

}  // namespace
}  // namespace vellix::testing
