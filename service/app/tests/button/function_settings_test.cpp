#include "button/function_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"

namespace {

std::vector<std::string>& Warnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

// The warnings of WriteSettings alone: threads of other tests may still be logging.
void CollectWarnings(const char*, int, const char* function, int level, const char* text) {
    if (level >= Vorn::LogFailure && std::string(function) == "WriteSettings") {
        Warnings().emplace_back(text);
    }
}

struct SettingsLogFixture : ::testing::Test {
    void SetUp() override {
        Warnings().clear();
        Vorn::SetLogHook(CollectWarnings);
    }
    void TearDown() override { Vorn::SetLogHook(nullptr); }
};

// Several values go to a file in one write only through a store that can take them at once; any
// other store gets them one by one, which a process ended between the saves leaves half done, so
// it is said.
TEST_F(SettingsLogFixture, SeveralValuesAreSavedOneByOneOnlyWhereTheStoreCannotTakeThemAtOnce) {
    auto memory = std::make_shared<Vorn::MemoryConfiguration>();
    auto layered = std::make_shared<Vorn::LayeredConfiguration>();
    layered->Add(std::make_shared<Vorn::MemoryConfiguration>(), "settings", true, 0);
    const struct {
        std::shared_ptr<Vorn::Configuration> store;
        bool oneByOne;
    } cases[] = {{memory, false}, {layered, true}};
    for (const auto& test : cases) {
        Warnings().clear();
        libs::button::WriteSettings(test.store, {{"BRUSH.COLOR", 4}, {"BRUSH.SIZE", 2}});
        EXPECT_EQ(test.store->GetInt("BRUSH.COLOR"), 4);
        EXPECT_EQ(test.store->GetInt("BRUSH.SIZE"), 2);
        ASSERT_EQ(Warnings().size(), test.oneByOne ? 1u : 0u);
        if (test.oneByOne) {
            EXPECT_NE(Warnings().front().find("2 values"), std::string::npos) << Warnings().front();
            EXPECT_NE(Warnings().front().find("one by one"), std::string::npos);
        }
    }
}

}  // namespace
