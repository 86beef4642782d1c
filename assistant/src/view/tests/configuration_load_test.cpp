// The assistant's configuration files as its start loads them, in-process: no display needed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "view/vellix_view.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

using Values = std::vector<std::string>;

// The program's JSON file in its data folder is read with the program's own rules, which take
// comments and turn numbers in an array into their texts; the framework's would refuse both.
TEST(AssistantConfigurationLoadTest, ItsJsonFileIsReadWithTheProgramsOwnRules) {
    struct Case {
        const char* what;
        const char* document;
        const char* key;
        Values values;
    };
    const Case cases[] = {
        {"a comment",
         "{\n  // chosen in the settings page\n  \"Vellix\": {\"airmouseSize\": 2}\n}",
         "Vellix.airmouseSize",
         {"2"}},
        {"an array of numbers", R"({"Vellix": {"sizes": [1, 2.5]}})", "Vellix.sizes", {"1", "2.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vorn::Testing::TempFolder data("assistant-config-load");
        setenv("APPDATA", data.Root().c_str(), 1);
        {
            VellixView view;
            Vorn::LayeredConfiguration& configuration = *view.GetConfiguration();
            const std::filesystem::path folder = configuration.GetString("application.datapath");
            std::filesystem::create_directories(folder);
            Vorn::Testing::WriteText(
                (folder / (configuration.GetString("application.configname") + ".json")).string(),
                c.document);
            view.AutoLoadConfigFile();
            Values values;
            EXPECT_TRUE(configuration.GetRawList(c.key, values));
            EXPECT_EQ(values, c.values);
        }
        unsetenv("APPDATA");
    }
}

}  // namespace
