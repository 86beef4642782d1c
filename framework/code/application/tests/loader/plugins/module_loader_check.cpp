/*
 * Drives the module loader over real fixture libraries copied into a temporary folder. A test
 * fills the folder, loads, steps the modules through their phases and unloads. Results are read
 * from two sides: the log records the loader writes, and the standard output the libraries print
 * from their own callbacks. Configuration decides which folder and file suffix are used and
 * whether objects are given back through the library.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_folder.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/module/module_loader.h"

namespace {

using testing::ElementsAre;

// The folder and the log capture are members, so each test begins with an empty folder and an
// empty record list.
class ModuleLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        configuration_.SetString("module.dir", folder_.Path());
        configuration_.SetString("module.suffix", "_vmodule");
    }

    // Every reading is 1.9 ms after the one before.
    static std::int64_t SlowClock() {
        // The time is kept between calls, so two successive readings differ by 1900000 ns. A phase
        // measured with them lasts 1.9 ms and is logged as 1ms, since the fraction is cut and not
        // rounded.
        static std::int64_t now = 0;
        return now += 1900000;
    }

    Vorn::MemoryConfiguration configuration_;
    PluginFolder folder_;
    LogCapture log_;
};

TEST_F(ModuleLoaderTest, DrivesModulesFrontToBackThroughEveryPhase) {
    // With this setting the objects are given back through the library's uninstantiate function,
    // which prints the "destroy" lines expected below.
    configuration_.SetBool("module.unload", true);
    folder_.Add({"ModA_vmodule.so", "ModB_vmodule.so", "ModC_vmodule.so"});
    Vorn::ModuleLoader loader(&configuration_, nullptr, SlowClock);
    loader.Load();
    // A needs B, B needs nothing, C needs A: B never moves ahead of A; C stays last.
    std::vector<std::string> names;
    for (const auto& module : loader.GetModules()) {
        names.push_back(module->Name());
    }
    EXPECT_THAT(names, ElementsAre("ModA", "ModB", "ModC"));
    loader.Init();
    // Capturing starts just before the call under test and ends when the text is fetched, so
    // output of other phases stays out of the comparison.
    testing::internal::CaptureStdout();
    loader.NotifyInitialized();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "OnInitialized ModA\nOnInitialized ModB\nOnInitialized ModC\n");
    loader.Start();
    loader.OnStarted();
    loader.Stop();
    loader.UnInit();
    testing::internal::CaptureStdout();
    loader.Unload();
    // Each module is finished completely before the next one is touched, front to back as in the
    // other phases.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "OnUnload ModA\nUninstantiate ModA\ndestroy ModA\n"
              "OnUnload ModB\nUninstantiate ModB\ndestroy ModB\n"
              "OnUnload ModC\nUninstantiate ModC\ndestroy ModC\n");
    EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf("ModA_vmodule.so")));

    // The leading number is the log level. ElementsAre also fixes order and count, so an extra
    // record or a different phase order fails.
    EXPECT_THAT(log_.Records(),
                ElementsAre("1 Load Module [ModA_vmodule:ModA(1.2.3.4)] Success",
                            "1 Load Module [ModB_vmodule:ModB(1.2.3.4)] Success",
                            "1 Load Module [ModC_vmodule:ModC(1.2.3.4)] Success",
                            "1 [ModA] Initialize cost 1ms", "1 [ModB] Initialize cost 1ms",
                            "1 [ModC] Initialize cost 1ms", "1 [ModA] Start cost 1ms",
                            "1 [ModB] Start cost 1ms", "1 [ModC] Start cost 1ms", "1 [ModA] Stop",
                            "1 [ModB] Stop", "1 [ModC] Stop", "1 [ModA] Uninitialize",
                            "1 [ModB] Uninitialize", "1 [ModC] Uninitialize",
                            "1 UnLoad Module [ModA_vmodule:ModA] Complete",
                            "1 UnLoad Module [ModB_vmodule:ModB] Complete",
                            "1 UnLoad Module [ModC_vmodule:ModC] Complete"));
}

TEST_F(ModuleLoaderTest, RefusalIsInformationAndLibrariesAreFreedWithoutUninstantiating) {
    folder_.Add({"ModB_vmodule.so", "Refused_vmodule.so", "NoExport_vmodule.so"});
    Vorn::ModuleLoader loader(&configuration_);
    loader.Load();
    EXPECT_EQ(loader.GetModules().size(), 1u);
    // A missing entry point is logged at level 2, while a module that refuses is logged at level
    // 1. The records follow the file names, not the order in which the files were added.
    EXPECT_THAT(log_.Records(), ElementsAre("1 Load Module [ModB_vmodule:ModB(1.2.3.4)] Success",
                                            "2 Load Module [NoExport_vmodule] Fail, No Export",
                                            "1 Load Module [Refused_vmodule] Refuse"));
    testing::internal::CaptureStdout();
    loader.Unload();
    // The setting for unloading is absent here, so OnUnload is called but no "destroy" follows;
    // the library is still released.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnUnload ModB\n");
    EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf("ModB_vmodule.so")));
}

TEST_F(ModuleLoaderTest, MissingOrSharedFolderLoadsNothing) {
    // This folder was never created. Every phase is then called to show that an empty loader
    // passes through all of them without a log record.
    configuration_.SetString("module.dir", folder_.Path() + "/module");
    Vorn::ModuleLoader missing(&configuration_);
    missing.Load();
    missing.Init();
    missing.NotifyInitialized();
    missing.Start();
    missing.OnStarted();
    missing.Stop();
    missing.UnInit();
    missing.Unload();
    EXPECT_TRUE(log_.Records().empty());

    folder_.Add({"ModB_vmodule.so"});
    ::chmod(folder_.Path().c_str(), 0777);
    // The folder exists and holds a good library, but it was just made writable for everyone,
    // which is reason enough to load nothing from it.
    configuration_.SetString("module.dir", folder_.Path());
    Vorn::ModuleLoader shared(&configuration_);
    shared.Load();
    EXPECT_TRUE(shared.GetModules().empty());
    // The first half left no records, so this refusal is the only one.
    EXPECT_THAT(log_.Records(), ElementsAre("2 Refuse Module Folder [" + folder_.Path() +
                                            "]:writable by other users"));
}

}  // namespace
