/*
 * Checks how dynamic subsystem libraries are picked from a folder, ordered, refused and released.
 * Real fixture libraries are copied into a temporary folder, loaded by one call and unloaded by
 * another. In between, the tests compare the subsystem list, the log records and the output
 * printed by the libraries. Whether a library is still mapped into the process is asked from the
 * dynamic linker, so a leaked handle shows even when the list is empty.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_folder.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/subsystem/subsystem_loader.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

std::vector<std::string> NamesOf(const std::vector<std::shared_ptr<Vorn::Subsystem>>& list) {
    std::vector<std::string> names;
    for (const auto& subsystem : list) {
        names.push_back(subsystem->Name());
    }
    return names;
}

// The folder is passed to Load directly, so the configuration holds just the file suffix and the
// unload setting. Both can be changed by a test before it loads.
class SubsystemLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        configuration_.SetString("dynamicsystem.suffix", "_vsystem");
        configuration_.SetBool("dynamicsystem.unload", true);
    }

    Vorn::MemoryConfiguration configuration_;
    PluginFolder folder_;
    LogCapture log_;
};

TEST_F(SubsystemLoaderTest, LoadsInDependencyOrderAndUnloadsThroughTheLibraries) {
    folder_.Add({"A_vsystem.so", "B_vsystem.so", "C_vsystem.so"});
    Vorn::SubsystemLoader loader(&configuration_);
    loader.Load(folder_.Path());
    // Listed A (needs B), B (needs C), C: B moves ahead of A, C stays last.
    EXPECT_THAT(NamesOf(loader.GetSubsystems()), ElementsAre("B", "A", "C"));
    // Loading follows the file names A, B, C; the dependency order affects the resulting list, not
    // these records.
    EXPECT_THAT(log_.Records(), ElementsAre("1 Load DynamicSystem [A_vsystem:A] Success",
                                            "1 Load DynamicSystem [B_vsystem:B] Success",
                                            "1 Load DynamicSystem [C_vsystem:C] Success"));

    testing::internal::CaptureStdout();
    loader.Unload();
    // Unloading follows the sorted list B, A, C. For each entry OnUnload comes first and the
    // library destroys its object last.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "OnUnload B\nUninstantiate B\ndestroy B\n"
              "OnUnload A\nUninstantiate A\ndestroy A\n"
              "OnUnload C\nUninstantiate C\ndestroy C\n");
    EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf("A_vsystem.so")));
    EXPECT_TRUE(loader.GetSubsystems().empty());
    loader.Unload();  // nothing left: nothing happens
}

TEST_F(SubsystemLoaderTest, WithoutUnloadingTheObjectsAreLeftToTheirLibraries) {
    configuration_.SetBool("dynamicsystem.unload", false);
    folder_.Add({"Good_vsystem.so"});
    Vorn::SubsystemLoader loader(&configuration_);
    loader.Load(folder_.Path());
    // Without this check the final one would prove nothing, since a library that was never loaded
    // also counts as not loaded.
    ASSERT_TRUE(IsLibraryLoaded(folder_.PathOf("Good_vsystem.so")));
    testing::internal::CaptureStdout();
    loader.Unload();
    // No "destroy Good" is printed: with unloading switched off, the uninstantiate function is not
    // called, though the library is still freed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnUnload Good\n");
    EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf("Good_vsystem.so")));
}

TEST_F(SubsystemLoaderTest, FailuresAndRefusalsAreLoggedAndFreed) {
    // Good and Upper load, so the extension may be in upper case. The suffix may not:
    // Wrong_VSYSTEM is passed over like Plain, without a record. The other three and the garbage
    // file each give one failure.
    folder_.Add({"Good_vsystem.so", "Upper_vsystem.SO", "Wrong_VSYSTEM.so", "Plain.so",
                 "Refused_vsystem.so", "Null_vsystem.so", "NoExport_vsystem.so"});
    folder_.AddGarbage("Broken_vsystem.so");
    Vorn::SubsystemLoader loader(&configuration_);
    testing::internal::CaptureStdout();
    loader.Load(folder_.Path());
    // A refused object goes back to its library before the library is freed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "destroy Refused\n");

    EXPECT_THAT(NamesOf(loader.GetSubsystems()), ElementsAre("Good", "Upper"));
    // Records begin with their level, so the prefix "2 " picks the failures and leaves out the
    // successes.
    const auto failures = log_.RecordsStartingWith("2 ");
    // The entries are read by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(failures.size(), 4u);
    // After "Fail:" comes text about the cause, so only the fixed beginning and the file name are
    // compared.
    EXPECT_THAT(failures[0], HasSubstr("2 Load Module [Broken_vsystem] Fail:"));
    EXPECT_THAT(failures[0], HasSubstr("Broken_vsystem.so"));
    EXPECT_EQ(failures[1], "2 Load Module [NoExport_vsystem] Fail, No Export");
    EXPECT_EQ(failures[2], "2 Load DynamicSystem [Null_vsystem] Refuse");
    EXPECT_EQ(failures[3], "2 Load DynamicSystem [Refused_vsystem] Refuse");
    // A library that yields no subsystem must not stay loaded, whether its object refused, was
    // null or had no entry point.
    for (const char* freed : {"Refused_vsystem.so", "Null_vsystem.so", "NoExport_vsystem.so"}) {
        EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf(freed))) << freed;
    }
    // Captured and dropped, to keep the unload messages out of the test's own output.
    testing::internal::CaptureStdout();
    loader.Unload();
    testing::internal::GetCapturedStdout();
}

TEST_F(SubsystemLoaderTest, EmptySuffixLoadsEveryLibrary) {
    // An empty suffix matches all names, so Plain.so, passed over in the test before, is loaded as
    // well.
    configuration_.SetString("dynamicsystem.suffix", "");
    folder_.Add({"Good_vsystem.so", "Plain.so"});
    Vorn::SubsystemLoader loader(&configuration_);
    loader.Load(folder_.Path());
    EXPECT_THAT(NamesOf(loader.GetSubsystems()), ElementsAre("Good", "Plain"));
    testing::internal::CaptureStdout();
    loader.Unload();
    testing::internal::GetCapturedStdout();
}

TEST_F(SubsystemLoaderTest, PlacesOthersCanWriteAreRefused) {
    folder_.Add({"Good_vsystem.so", "Upper_vsystem.SO"});
    ::chmod(folder_.PathOf("Upper_vsystem.SO").c_str(), 0777);
    Vorn::SubsystemLoader loader(&configuration_);
    loader.Load(folder_.Path());
    // One writable file costs just that file; the rest of the folder still loads.
    EXPECT_THAT(NamesOf(loader.GetSubsystems()), ElementsAre("Good"));
    EXPECT_THAT(log_.RecordsStartingWith("2 "),
                ElementsAre("2 Load Module [Upper_vsystem] Refuse:writable by other users"));
    testing::internal::CaptureStdout();
    loader.Unload();
    testing::internal::GetCapturedStdout();

    ::chmod(folder_.Path().c_str(), 0777);
    Vorn::SubsystemLoader refused(&configuration_);
    refused.Load(folder_.Path());
    // A writable folder is refused as a whole, including Good, whose own permissions are fine.
    EXPECT_TRUE(refused.GetSubsystems().empty());
    EXPECT_EQ(log_.Records().back(),
              "2 Refuse Library Folder [" + folder_.Path() + "]:writable by other users");
    // The first loader has already released this library, so a loaded state here could come only
    // from the refused folder.
    EXPECT_FALSE(IsLibraryLoaded(folder_.PathOf("Good_vsystem.so")));
}

TEST_F(SubsystemLoaderTest, MissingFolderIsSilentAndMissingSuffixThrows) {
    Vorn::SubsystemLoader loader(&configuration_);
    // A folder that does not exist is an ordinary case: no subsystem, no exception and no record.
    loader.Load(folder_.Path() + "/coreSystem");
    EXPECT_TRUE(loader.GetSubsystems().empty());
    EXPECT_TRUE(log_.Records().empty());

    // A missing suffix differs from an empty one: empty loads all libraries, missing makes Load
    // throw.
    configuration_.Remove("dynamicsystem.suffix");
    EXPECT_THROW(loader.Load(folder_.Path()), Vorn::NotFoundException);
}

}  // namespace
