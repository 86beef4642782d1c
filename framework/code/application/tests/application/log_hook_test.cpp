/*
 * Checks how log records reach the installed hook, using a Capture function that turns each call
 * into one line of text in a shared list.
 */
#include "vorn/application/log_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> records;

void Capture(const char* file, int line, const char* function, int level, const char* text) {
    records.push_back(std::string(file) + ":" + std::to_string(line) + " " + function + " " +
                      std::to_string(level) + " " + text);
}

TEST(HookLogRecordTest, EachRecordCallsTheHookOnceAndIsDroppedWithoutOne) {
    // The list is global, so it is emptied first to make the count below hold when the test is
    // repeated.
    records.clear();
    Vorn::SetLogHook(nullptr);
    VORN_HOOK_LOG("Dropped", Vorn::LogInfo) << "before the hook";
    Vorn::SetLogHook(Capture);
    // Gives the line number of the very next statement; nothing may be put between the two.
    const int line = __LINE__ + 1;
    VORN_HOOK_LOG("Vorn::Thing::Do", Vorn::LogError) << "value " << 42;
    {
        // A record takes the hook when it is made, not when it is written.
        Vorn::HookLogRecord record("f.cpp", 7, "Early", Vorn::LogDetail);
        Vorn::SetLogHook(nullptr);
        record.Stream() << "kept";
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0],
              std::string(__FILE__) + ":" + std::to_string(line) + " Vorn::Thing::Do 3 value 42");
    EXPECT_EQ(records[1], "f.cpp:7 Early 0 kept");
}

}  // namespace
