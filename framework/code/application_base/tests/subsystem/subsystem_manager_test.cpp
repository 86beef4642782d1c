/*
 * Tests the subsystem manager with members that write each lifecycle call into a shared timeline,
 * and with a clock that reads its time from that same timeline. A test adds members with a chosen
 * behaviour, runs the lifecycle steps, then compares the recorded calls, the captured log lines,
 * the name lookup and the costs with exact expectations. The last two tests use subsystems of
 * their own to check the default name and the active state.
 */
#include "vorn/subsystem/subsystem_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/option/option_set.h"

namespace app {
namespace pen {
// Keeps the default name, which is its qualified type name.
class Pen : public Vorn::Subsystem {
protected:
    bool Initialize(Vorn::Configuration&) override { return true; }
    void Uninitialize() override {}
};
}  // namespace pen
}  // namespace app

namespace {

// Shared by the recorders and the fixture's clock. Time moves only when a member adds to nowNs, so
// measured costs are exact and do not depend on the machine.
struct Timeline {
    std::vector<std::string> calls;
    int64_t nowNs = 0;
};

// The tests fill this by position, as in {true, false, 5000000, 2999999}, so reordering the fields
// would silently change what they set up.
struct Behaviour {
    bool initializeSucceeds = true;
    bool initializeThrows = false;
    int64_t initializeNs = 0;
    int64_t startNs = 0;
};

// A member that records its calls and may fail, throw or take (fake) time.
class Recorder : public Vorn::Subsystem {
public:
    Recorder(std::string name, Timeline& timeline, Behaviour behaviour = {})
        : name_(std::move(name)), timeline_(timeline), behaviour_(behaviour) {}

    const char* Name() const override { return name_.c_str(); }

protected:
    bool Initialize(Vorn::Configuration&) override {
        Record("Initialize");
        // Time advances inside the call, between the manager's two clock readings, so exactly this
        // amount is measured as the cost.
        timeline_.nowNs += behaviour_.initializeNs;
        if (behaviour_.initializeThrows) {
            throw std::runtime_error("initialize failed");
        }
        return behaviour_.initializeSucceeds;
    }
    void Uninitialize() override { Record("Uninitialize"); }
    void Start() override {
        Record("Start");
        timeline_.nowNs += behaviour_.startNs;
    }
    void Stop() override { Record("Stop"); }
    void RegisterOptions(Vorn::OptionSet&) override { Record("RegisterOptions"); }
    void OnInitialized() override { Record("OnInitialized"); }
    void OnStarted() override { Record("OnStarted"); }

private:
    void Record(const char* call) { timeline_.calls.push_back(name_ + "." + call); }

    std::string name_;
    // A reference, so the timeline must outlive every recorder that writes to it.
    Timeline& timeline_;
    Behaviour behaviour_;
};

// CaptureLine is a free function without an object to hold state, so it reaches the running test's
// lines through this pointer. It is dereferenced unchecked and must be set whenever the hook is
// installed.
std::vector<std::string>* capturedLines = nullptr;

void CaptureLine(const char*, int, const char* function, int level, const char* text) {
    capturedLines->push_back(std::string(function) + " " + std::to_string(level) + " " + text);
}

class SubsystemManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointer is set before the hook goes in, and TearDown undoes the two in reverse, so
        // the hook never meets a null pointer.
        capturedLines = &lines;
        Vorn::SetLogHook(CaptureLine);
    }
    void TearDown() override {
        Vorn::SetLogHook(nullptr);
        capturedLines = nullptr;
    }

    std::shared_ptr<Recorder> Member(const std::string& name, Behaviour behaviour = {}) {
        return std::make_shared<Recorder>(name, timeline, behaviour);
    }

    Timeline timeline;
    // The clock looks up nowNs anew at each call. Members are destroyed in reverse order of
    // declaration, so timeline, declared first, is still there when the manager releases its
    // recorders.
    Vorn::SubsystemManager manager{[this] { return timeline.nowNs; }};
    Vorn::MemoryConfiguration configuration;
    Vorn::OptionSet options;
    std::vector<std::string> lines;
};

TEST_F(SubsystemManagerTest, AFailedMemberLeavesAndTheRestRunInOrderThenReverse) {
    manager.Add(Member("A"));
    // The single false is initializeSucceeds, so B takes part up to Initialize and is then
    // dropped.
    manager.Add(Member("B", {false}));
    manager.Add(Member("C"));
    // Were the null pointer stored, RegisterOptions below would dereference it.
    manager.Add(nullptr);
    // No member has initialized yet, so this lookup goes through the list and finds B, which is
    // gone from both list and index later on.
    EXPECT_EQ(manager.FindSubsystem("B")->Name(), std::string("B"));

    manager.RegisterOptions(options);
    manager.Initialize(configuration);
    manager.OnInitialized();
    manager.Start();
    manager.OnStarted();
    manager.Stop();
    manager.Uninitialize();

    EXPECT_EQ(timeline.calls,
              (std::vector<std::string>{"A.RegisterOptions", "B.RegisterOptions",
                                        "C.RegisterOptions", "A.Initialize", "B.Initialize",
                                        "C.Initialize", "A.OnInitialized", "C.OnInitialized",
                                        "A.Start", "C.Start", "A.OnStarted", "C.OnStarted",
                                        "C.Stop", "A.Stop", "C.Uninitialize", "A.Uninitialize"}));
    // Whole lines are compared, with the level as a number, so changing the wording or level of a
    // manager message means changing this list too. RegisterOptions, OnInitialized and OnStarted
    // log nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Vorn::SubsystemManager::Initialize 1 [A] Initialize Susccess cost 0ms",
                         "Vorn::SubsystemManager::Initialize 1 [B] Initialize Fail",
                         "Vorn::SubsystemManager::Initialize 1 [C] Initialize Susccess cost 0ms",
                         "Vorn::SubsystemManager::Start 1 [A] Start cost 0ms",
                         "Vorn::SubsystemManager::Start 1 [C] Start cost 0ms",
                         "Vorn::SubsystemManager::Stop 1 [C] Stop",
                         "Vorn::SubsystemManager::Stop 1 [A] Stop",
                         "Vorn::SubsystemManager::Uninitialize 1 [C] Uninitialize",
                         "Vorn::SubsystemManager::Uninitialize 1 [A] Uninitialize"}));
    EXPECT_FALSE(manager.FindSubsystem("B"));
    EXPECT_EQ(manager.FindSubsystem("C")->Name(), std::string("C"));
    EXPECT_EQ(manager.GetCosts().count("B"), 0u);

    manager.Clear();
    EXPECT_FALSE(manager.FindSubsystem("A"));
    // The entries of A and C outlive Clear; B never got one because it failed before its cost was
    // stored.
    EXPECT_EQ(manager.GetCosts().size(), 2u);
}

TEST_F(SubsystemManagerTest, CostsAreTruncatedMillisecondsAndTheFirstOfANameIsFound) {
    const auto first = Member("Same", {true, false, 5000000, 2999999});
    const auto second = Member("Same", {true, false, 1900000, 0});
    manager.Add(first);
    manager.Add(second);
    manager.Initialize(configuration);
    manager.Start();

    EXPECT_EQ(manager.FindSubsystem("Same"), first);
    ASSERT_EQ(manager.GetCosts().size(), 1u);
    // Both members write the one entry for "Same": first 5, then 1900000 ns cut to 1, which stays.
    EXPECT_EQ(manager.GetCosts().at("Same").initializeMs, 1);
    // The second member's start takes no time, and its 0 replaces the 2 of the first.
    EXPECT_EQ(manager.GetCosts().at("Same").startMs, 0);
    EXPECT_EQ(lines[0], "Vorn::SubsystemManager::Initialize 1 [Same] Initialize Susccess cost 5ms");
    // Index 1 holds the second member's Initialize line, so the first Start line is at 2.
    EXPECT_EQ(lines[2], "Vorn::SubsystemManager::Start 1 [Same] Start cost 2ms");
}

TEST_F(SubsystemManagerTest, AThrowingInitializeStopsTheRunAndStaysUnnamed) {
    manager.Add(Member("A"));
    manager.Add(Member("Thrower", {true, true}));
    manager.Add(Member("Late"));
    EXPECT_THROW(manager.Initialize(configuration), std::runtime_error);
    EXPECT_EQ(timeline.calls, (std::vector<std::string>{"A.Initialize", "Thrower.Initialize"}));
    // A has initialized, so the index is no longer empty and alone answers. Thrower and Late are
    // not in it, although both are still in the list.
    EXPECT_FALSE(manager.FindSubsystem("Thrower"));
    EXPECT_FALSE(manager.FindSubsystem("Late"));
    manager.Stop();
    // Stop walks the list backwards, so A, added first, is recorded last.
    EXPECT_EQ(timeline.calls.back(), "A.Stop");
}

TEST_F(SubsystemManagerTest, AnEmptyManagerDoesNothing) {
    manager.RegisterOptions(options);
    manager.Initialize(configuration);
    manager.Start();
    manager.Stop();
    manager.Uninitialize();
    EXPECT_FALSE(manager.FindSubsystem(""));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(manager.GetCosts().empty());
}

TEST(SubsystemTest, TheDefaultNameIsTheQualifiedTypeNameComputedOnce) {
    const app::pen::Pen pen;
    const char* name = pen.Name();
    EXPECT_STREQ(name, "app::pen::Pen");
    // Compares the pointers, not the text: the second call must return the same stored string.
    EXPECT_EQ(pen.Name(), name);
}

// Shows the component pattern: activity changes and component calls share the recursive lock.
class Toggle : public Vorn::Subsystem {
public:
    bool CallComponent() {
        // The lock is held by this named variable until the function returns, so the activity
        // cannot change while the call is running.
        auto hold = LockState();
        return IsActive();
    }

protected:
    bool Initialize(Vorn::Configuration&) override {
        SetActive(true);
        return true;
    }
    void Uninitialize() override {}
    void Stop() override { SetActive(false); }
};

// The test keeps its own pointer to the member so that it can ask for the state between the
// manager's steps. Activity ends with Stop; Uninitialize is not needed for it.
TEST(SubsystemTest, IsActiveFromInitializeUntilStop) {
    auto toggle = std::make_shared<Toggle>();
    Vorn::SubsystemManager manager;
    Vorn::MemoryConfiguration configuration;
    manager.Add(toggle);
    EXPECT_FALSE(toggle->CallComponent());
    manager.Initialize(configuration);
    EXPECT_TRUE(toggle->CallComponent());
    manager.Stop();
    EXPECT_FALSE(toggle->CallComponent());
}

}  // namespace
