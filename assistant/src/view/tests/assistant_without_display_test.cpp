// The built VellixAssistant started with a display that is not there. It never draws, so it is
// built and labelled apart from the tests that show its screens (see the CMakeLists beside).
#include <gtest/gtest.h>

#include <string>

#include "assistant_program_fixture.h"

namespace {

using AssistantProgramTest = AssistantProgramFixture;

TEST_F(AssistantProgramTest, WithoutADisplayItEndsWithAMessage) {
    const pid_t assistant = Launch(":" + std::to_string(65000));
    ASSERT_GT(assistant, 0);
    EXPECT_EQ(AwaitExit(assistant), 1);
    EXPECT_NE(LogText().find("no display to show the screens on"), std::string::npos) << LogText();
}

}  // namespace
