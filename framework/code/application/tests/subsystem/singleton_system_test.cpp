/*
 * Checks two sides of the single-instance subsystem without starting a second process: how the
 * event name is derived from the configuration, and that the subsystem leaves its manager without
 * creating an event when the check is not switched on.
 */
#include "vorn/subsystem/singleton_system.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"

namespace {

TEST(SingletonSystemTest, EventNameFollowsTheInstanceName) {
    struct Case {
        const char* path;
        const char* singletonName;  // null: not set
        const char* eventName;
    };
    // A name made from the path is put in lower case, has its backslashes turned into underscores
    // and gets a suffix, so "C:\Apps\Tool.exe" yields "c:_apps_tool.exe_vorn_single" after the
    // prefix. A given name is only put in lower case and keeps its backslash.
    const Case cases[] = {
        {"C:\\Apps\\Tool.exe", nullptr, "Global\\c:_apps_tool.exe_vorn_single"},
        {"/opt/Vellix/VellixService", nullptr, "Global\\/opt/vellix/vellixservice_vorn_single"},
        {"/opt/tool", "MyTool", "Global\\mytool"},
        {"/opt/tool", "A\\B", "Global\\a\\b"},  // a given name is taken unchanged
        {"/opt/tool", "", ""},
    };
    for (const auto& c : cases) {
        Vorn::MemoryConfiguration configuration;
        configuration.SetString("application.path", c.path);
        // Null leaves the key out altogether, which is what makes the name come from the path.
        if (c.singletonName != nullptr) {
            configuration.SetString("application.singletonname", c.singletonName);
        }
        EXPECT_EQ(Vorn::SingletonSystem::InstanceEventName(configuration), c.eventName) << c.path;
    }
}

TEST(SingletonSystemTest, CheckOffCreatesNothingAndStartsNoWatcher) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-si-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    ::setenv("VORN_NAMED_EVENTS_DIR", folder.c_str(), 1);

    Vorn::MemoryConfiguration configuration;
    // The instance has a name but "application.singleton" is left unset, so an empty folder shows
    // that the switch decides, not a lack of a name.
    configuration.SetString("application.singletonname", "tool");
    auto singleton = std::make_shared<Vorn::SingletonSystem>();
    singleton->SetOtherRunCallback([] {});
    Vorn::SubsystemManager manager;
    manager.Add(singleton);
    manager.Initialize(configuration);  // false: it leaves the group
    EXPECT_EQ(manager.FindSubsystem("ApplicationSingletonSystem"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    ::unsetenv("VORN_NAMED_EVENTS_DIR");
    std::filesystem::remove_all(folder);
}

}  // namespace
