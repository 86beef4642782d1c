/*
 * Tests the logging subsystem's start, stop and failure handling. One test runs it inside a
 * SubsystemManager with its default library and reads the log files that result. The others pass
 * FakeLog's functions to the constructor, which lets them choose the start result and count the
 * calls. The fixture supplies the settings and a temporary folder, and VORN_EVENTLOG_FILE places
 * the event log there so that its lines can be checked too. FakeLog's state is static and outlives
 * a test, so each test that uses it calls Reset first.
 */
#include "vorn/subsystem/logger_system.h"

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/subsystem/subsystem_manager.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// Lets the tests call the life-cycle operations that only a manager may call otherwise.
class OpenLoggerSystem : public Vorn::LoggerSystem {
public:
    using LoggerSystem::Initialize;
    using LoggerSystem::LoggerSystem;
    using LoggerSystem::Uninitialize;
};

// A logging library that records its calls.
struct FakeLog {
    // The functions below are static and get no context argument, so what they record has to be
    // static as well.
    static inline int initResult = 0;
    static inline int initCalls = 0;
    static inline int releaseCalls = 0;
    static inline std::string name;
    static inline std::string folder;

    static int Init(const std::string& n, const std::string& f, const unsigned&, const unsigned&) {
        ++initCalls;
        name = n;
        folder = f;
        return initResult;
    }
    static void Release() { ++releaseCalls; }
    static void Record(const char*, int, const char*, int, const char*) {}
    static Vorn::LoggerEntryPoints EntryPoints() { return {&Init, &Release, &Record}; }
    // Only the result and the counters are reset. The name and folder keep their last values, so
    // they mean something only once initCalls has risen.
    static void Reset(int result) {
        initResult = result;
        initCalls = releaseCalls = 0;
    }
};

// A file that cannot be opened gives empty text, so a missing log shows up as a failed match in
// the test.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LoggerSystemTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "vorn-logsys-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ::setenv("VORN_EVENTLOG_FILE", (folder_ / "events.log").c_str(), 1);
        // None of "a", "b" and "log" exists yet, so the logger has to create the whole chain.
        configuration_.SetString("log.path", (folder_ / "a" / "b" / "log").string());
        configuration_.SetString("log.name", "tool");
        configuration_.SetUInt("log.maxsize", 1);
        configuration_.SetUInt("log.filesize", 1);
        configuration_.SetString("application.basename", "tool");
    }
    void TearDown() override {
        ::unsetenv("VORN_EVENTLOG_FILE");
        fs::remove_all(folder_);
    }
    std::string EventLog() const { return ReadAll(folder_ / "events.log"); }

    fs::path folder_;
    Vorn::MemoryConfiguration configuration_;
};

TEST_F(LoggerSystemTest, StartsTheProgramLogInAFolderItCreates) {
    auto logger = std::make_shared<Vorn::LoggerSystem>();
    Vorn::SubsystemManager manager;
    manager.Add(logger);
    manager.Initialize(configuration_);
    ASSERT_EQ(manager.FindSubsystem("LoggerSystem"), logger);
    EXPECT_NE(logger->QlogHappened(), nullptr);
    logger->QlogHappened()("x.cpp", 1, "Caller", Vorn::LogInfo, "through the component");
    manager.Uninitialize();
    // The callback must remain callable after the end, and its text must not reach the log.
    logger->QlogHappened()("x.cpp", 2, "Caller", Vorn::LogInfo, "after the end");

    const fs::path logFolder = folder_ / "a" / "b" / "log";
    ASSERT_TRUE(fs::is_directory(logFolder));
    EXPECT_EQ(fs::status(logFolder).permissions(), fs::perms::owner_all);  // the account's alone
    std::string log;
    // The test does not depend on the log's file name: it joins the text of every file in the
    // folder.
    for (const auto& file : fs::directory_iterator(logFolder)) {
        log += ReadAll(file.path());
    }
    EXPECT_THAT(
        log,
        HasSubstr("Vorn::LoggerSystem::Initialize] log Initialize:" + logFolder.string() + "\n"));
    EXPECT_THAT(log, HasSubstr("Caller] through the component"));
    EXPECT_THAT(log, testing::Not(HasSubstr("after the end")));
    EXPECT_THAT(EventLog(), HasSubstr("\ttool\t"));
    EXPECT_THAT(EventLog(), HasSubstr("\tinformation\t0\tVorn log init\n"));
    EXPECT_THAT(EventLog(), HasSubstr("\tinformation\t0\tVorn log uninit\n"));
}

TEST_F(LoggerSystemTest, LogThatCannotStartIsReportedAndNeverReleased) {
    // The fake start returns 5, and the same number must appear in the event log's error line.
    FakeLog::Reset(5);
    OpenLoggerSystem logger(FakeLog::EntryPoints());
    EXPECT_FALSE(logger.Initialize(configuration_));
    // Ending a logger that never started still writes the uninit event, but Release is not called
    // because there is nothing to release.
    logger.Uninitialize();
    EXPECT_EQ(FakeLog::initCalls, 1);
    EXPECT_EQ(FakeLog::releaseCalls, 0);
    EXPECT_THAT(EventLog(), HasSubstr("\terror\t0\tVorn log init failed, code:5\n"));
    EXPECT_THAT(EventLog(), HasSubstr("\tinformation\t0\tVorn log uninit\n"));

    // In a manager, the failed logger leaves its group.
    auto managed = std::make_shared<OpenLoggerSystem>(FakeLog::EntryPoints());
    Vorn::SubsystemManager manager;
    manager.Add(managed);
    // The fake still returns 5, so this start fails too. The manager goes on without throwing.
    manager.Initialize(configuration_);
    EXPECT_EQ(manager.FindSubsystem("LoggerSystem"), nullptr);
}

TEST_F(LoggerSystemTest, SecondInitializeStartsNothingAndTextReachesTheLibraryAsBytes) {
    FakeLog::Reset(0);
    // Six bytes outside ASCII: a change of encoding on the way to the library would break the
    // comparison below.
    configuration_.SetString("log.name", "\xE5\xB7\xA5\xE5\x85\xB7");
    OpenLoggerSystem logger(FakeLog::EntryPoints());
    EXPECT_TRUE(logger.Initialize(configuration_));
    // The second call also reports success, yet Init has run once, and a single Release balances
    // it.
    EXPECT_TRUE(logger.Initialize(configuration_));
    EXPECT_EQ(FakeLog::initCalls, 1);
    EXPECT_EQ(FakeLog::name, "\xE5\xB7\xA5\xE5\x85\xB7");
    EXPECT_EQ(FakeLog::folder, (folder_ / "a" / "b" / "log").string());
    logger.Uninitialize();
    EXPECT_EQ(FakeLog::releaseCalls, 1);
}

TEST_F(LoggerSystemTest, MissingSettingIsNotFound) {
    FakeLog::Reset(0);
    configuration_.Remove("log.filesize");
    OpenLoggerSystem logger(FakeLog::EntryPoints());
    // The exception comes before Init is called, so a missing setting leaves no half-started
    // library behind.
    EXPECT_THROW(logger.Initialize(configuration_), Vorn::NotFoundException);
    EXPECT_EQ(FakeLog::initCalls, 0);
}

}  // namespace
