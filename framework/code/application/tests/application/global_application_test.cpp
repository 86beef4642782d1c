/*
 * Covers the global application pointer and what is looked up through it: the subsystem named
 * ApmSystem and the performance trace hook it supplies. Each test registers the fixture's
 * FakeApplication, with or without such a subsystem in its list, and then checks what
 * InstallPerformanceTraceHook leaves in the global hook variable.
 */
#include "vorn/application/global_application.h"

#include <gtest/gtest.h>

#include "application/fake_application.h"
#include "application/named_subsystem.h"
#include "vorn/application/performance_trace_hook.h"
#include "vorn/component/apm.h"

namespace {

void TraceHook(double*, const char*, const char*) {}

using VornTest::NamedSubsystem;

// Has both sides the lookup needs: the name ApmSystem from NamedSubsystem and the Apm interface
// that supplies the hook.
class FakeApm : public NamedSubsystem, public Vorn::Component::Apm {
public:
    int activations = 0;
    FakeApm() : NamedSubsystem("ApmSystem") {}
    std::string GetReportFolder() override { return "/tmp"; }
    intptr_t Activate() override { return ++activations; }
    Vorn::PerformanceTraceHookType GetPerformanceTraceHook() override { return TraceHook; }
};

class GlobalApplicationTest : public ::testing::Test {
protected:
    // The hook is a global variable that outlives a test, so it is cleared on both sides to keep
    // one test's hook out of the next.
    void SetUp() override { Vorn::PerformanceTraceHook = nullptr; }
    void TearDown() override {
        // The application is a member of the fixture and dies after this step, so the global
        // pointer has to let go of it first.
        Vorn::SetGlobalApplication(nullptr);
        Vorn::PerformanceTraceHook = nullptr;
    }
    VornTest::FakeApplication application;
};

TEST_F(GlobalApplicationTest, ThePointerIsNullOutsideTheApplicationsLifetime) {
    EXPECT_EQ(Vorn::GetGlobalApplication(), nullptr);
    // Without an application this request must pass without effect; the count of 1 further down
    // comes from the second call alone.
    Vorn::ShutdownGlobalApplication();
    Vorn::SetGlobalApplication(&application);
    EXPECT_EQ(Vorn::GetGlobalApplication(), &application);
    Vorn::ShutdownGlobalApplication();
    EXPECT_EQ(application.shutdowns, 1);
    Vorn::SetGlobalApplication(nullptr);
    EXPECT_EQ(Vorn::GetGlobalApplication(), nullptr);
}

TEST_F(GlobalApplicationTest, WithoutACrashReporterTheTraceHookStaysNull) {
    Vorn::SetGlobalApplication(&application);
    EXPECT_FALSE(Vorn::HasApmSystem());
    EXPECT_EQ(Vorn::GetApm(), nullptr);
    Vorn::InstallPerformanceTraceHook();
    EXPECT_EQ(Vorn::PerformanceTraceHook, nullptr);
}

TEST_F(GlobalApplicationTest, TheCrashReporterGivesTheTraceHookAndIsActivatedOnce) {
    auto apm = std::make_shared<FakeApm>();
    application.subsystems.push_back(apm);
    Vorn::SetGlobalApplication(&application);
    EXPECT_TRUE(Vorn::HasApmSystem());
    EXPECT_EQ(Vorn::GetApm(), apm.get());
    Vorn::InstallPerformanceTraceHook();
    EXPECT_EQ(Vorn::PerformanceTraceHook, &TraceHook);
    EXPECT_EQ(apm->activations, 1);
}

TEST_F(GlobalApplicationTest, AnApmSystemThatIsNoCrashReporterIsLeftAlone) {
    // The name matches but the object does not implement Apm, so HasApmSystem is true while GetApm
    // is null and no hook gets installed.
    application.subsystems.push_back(std::make_shared<NamedSubsystem>("ApmSystem"));
    Vorn::SetGlobalApplication(&application);
    EXPECT_TRUE(Vorn::HasApmSystem());
    EXPECT_EQ(Vorn::GetApm(), nullptr);
    Vorn::InstallPerformanceTraceHook();
    EXPECT_EQ(Vorn::PerformanceTraceHook, nullptr);
}

}  // namespace
