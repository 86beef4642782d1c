// In-process tests of the application object: lookups, the global pointer and the files that a
// service refuses to read.
#include "vorn/application/application.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "application/named_subsystem.h"
#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"

namespace {

using VornTest::NamedSubsystem;

// An application whose data folder lies in a temporary folder of its own.
class ApplicationTest : public ::testing::Test {
protected:
    // Runs before a test builds its Application, so the data folder variables already point to the
    // temporary folder when the application is set up.
    void SetUp() override {
        // mkdtemp writes the final name over the X characters in place, which is why the pattern
        // is a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-app-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("APPDATA", root_.c_str(), 1);
        ::setenv("PROGRAMDATA", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("APPDATA");
        ::unsetenv("PROGRAMDATA");
        // The overload with an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
};

TEST_F(ApplicationTest, IsTheGlobalApplicationWhileItLives) {
    {
        Vorn::Application application;
        EXPECT_EQ(Vorn::GetApplication(), &application);
        EXPECT_EQ(Vorn::GetGlobalApplication(), &application);
    }
    // The inner block has destroyed the application, and the pointer must have been cleared with
    // it.
    EXPECT_EQ(Vorn::GetApplication(), nullptr);
}

TEST_F(ApplicationTest, FindsTheCustomSubsystemBeforeTheInternalOne) {
    Vorn::Application application;
    auto internal = std::make_shared<NamedSubsystem>("Twin");
    auto custom = std::make_shared<NamedSubsystem>("Twin");
    application.AddInternalSubsystem(internal);
    application.AddSubsystem(custom);
    application.AddInternalSubsystem(std::make_shared<NamedSubsystem>("InternalOnly"));
    // The internal subsystem was added first, so the kind decides here and not the order of
    // adding.
    EXPECT_EQ(application.FindSubsystem("Twin"), custom);
    EXPECT_NE(application.FindSubsystem("InternalOnly"), nullptr);
    // Names are compared with regard to case.
    EXPECT_EQ(application.FindSubsystem("twin"), nullptr);
}

TEST_F(ApplicationTest, AServiceReadsNoConfigurationFileThatOthersCanChange) {
    // A normal program reads even a file with mode 0666. A service refuses it, refuses 0620
    // because the group may write, and accepts 0644, where writing is left to the owner.
    const struct {
        bool service;
        mode_t mode;
        bool read;
    } cases[] = {{false, 0666, true}, {true, 0666, false}, {true, 0620, false}, {true, 0644, true}};
    for (const auto& c : cases) {
        // A new application for each case, so that a module.dir read in one round cannot show up
        // in the next.
        Vorn::Application application;
        const std::filesystem::path data =
            application.GetConfiguration()->GetString("application.datapath");
        std::filesystem::create_directories(data);
        const std::filesystem::path file = data / (application.GetName() + ".ini");
        // The mode is set after writing, because the mode of a newly created file depends on the
        // umask.
        std::ofstream(file) << "[module]\ndir=/somewhere/else\n";
        ::chmod(file.c_str(), c.mode);
        // Has to be set before AutoLoadConfigFile, which decides by it whether to read the file.
        if (c.service) {
            application.GetConfiguration()->SetBool("application.runAsService", true);
        }
        application.AutoLoadConfigFile();
        EXPECT_EQ(application.GetConfiguration()->GetString("module.dir") == "/somewhere/else",
                  c.read)
            << c.service << " " << std::oct << c.mode;
        std::filesystem::remove(file);
    }
}

TEST_F(ApplicationTest, ConfigFileWritability) {
    const std::filesystem::path existing = root_ / "existing.ini";
    std::ofstream(existing) << "x";
    EXPECT_TRUE(Vorn::IsConfigFileWritable(existing.string()));
    // A missing file counts as writable when its folder exists, and the next check shows that
    // asking leaves no file behind. With the folder missing too, the answer is false.
    EXPECT_TRUE(Vorn::IsConfigFileWritable((root_ / "missing.ini").string()));
    EXPECT_FALSE(std::filesystem::exists(root_ / "missing.ini"));
    EXPECT_FALSE(Vorn::IsConfigFileWritable((root_ / "no" / "folder.ini").string()));
}

}  // namespace
