// The pen simulator's guide, docs/pen_simulator.md, run from the file itself as a newcomer follows
// "Trying it": its first block in one terminal (the simulator then reads the commands typed
// there), its second block in another, then the simulator's commands.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "first_run_test.h"
#include "vorn/test_support/eventually.h"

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

    std::unique_ptr<DesktopRig::RigProcess> simulator_;
    std::unique_ptr<DesktopRig::RigProcess> program_;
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
    EXPECT_NE(sandbox_.ServiceLog().find("hot keys listen on the desktop"), std::string::npos);

    for (const std::string& command : Lines(blocks[2])) {
        if (StartsWith(command, "stats")) {
            // The program talks to the pen through the dongle it opened.
            ASSERT_FALSE(AwaitSimulatorLine("written to external: ").empty())
                << Printed(*simulator_) << Printed(*program_);
        }
        simulator_->WriteLine(command);
    }
    const std::string stats = AwaitSimulatorLine("inits ");
    std::smatch opens;
    ASSERT_TRUE(std::regex_search(stats, opens, std::regex(R"(opens (\d+))")))
        << Printed(*simulator_);
    EXPECT_GE(std::stoi(opens[1].str()), 1) << stats;
    EXPECT_EQ(Printed(*simulator_).find("no program connected"), std::string::npos);
}

}  // namespace
}  // namespace vellix::testing
