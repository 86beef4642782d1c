// WSSController against the real VellixService with the pen simulator: the controller finds the
// service through its discovery record, follows a pen's connection and battery, and follows the
// service across a restart.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "controller/wss_controller.h"
#include "controller_rig.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/config/memory_configuration.h"

namespace vellix::testing {
namespace {

using pen_simulator::Dongle;

class ServiceLinkBlackboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        setenv("VORN_DISCOVERY_INTERVAL_MS", "100", 1);
        // The controller reads the service's record where the service wrote it.
        setenv("VORN_REGISTRY_DIR", (rig_.Folder() + "/registry").c_str(), 1);
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
    }
    void TearDown() override {
        recorder_.reset();
        controller_.reset();
        rig_.Stop();
        unsetenv("VORN_REGISTRY_DIR");
    }

    void StartController() {
        controller_ = std::make_unique<WSSController>();
        recorder_ = std::make_unique<SignalRecorder>(*controller_);
        Vorn::MemoryConfiguration configuration;
        configuration.SetInt("wsscontroller.retrypause", 100);
        configuration.SetInt("wsscontroller.relinkwait", 100);
        ASSERT_TRUE(controller_->Initialize(configuration));
        controller_->PrepareDispatch();
    }

    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    std::unique_ptr<WSSController> controller_;
    std::unique_ptr<SignalRecorder> recorder_;
};

TEST_F(ServiceLinkBlackboxTest, FollowsAPenAndARestartOfTheService) {
    ASSERT_TRUE(rig_.Start());
    StartController();
    // The service tells a new connection its state at once: no pen yet.
    ASSERT_TRUE(recorder_->WaitFor("sigConnecStatus(false)"));

    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX1;
    profile.battery = 80;
    simulator_->AttachPen(Dongle::External, profile);
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(recorder_->WaitFor("sigConnecStatus(true)"));
    ASSERT_TRUE(recorder_->WaitFor("sigConnectFrom(1)"));
    ASSERT_TRUE(recorder_->WaitFor("sigBatteryChange(80)"));

    ASSERT_EQ(rig_.Stop(), 0);
    recorder_->Take();
    ASSERT_TRUE(rig_.Start());
    // The restarted service finds the pen again and tells the new link.
    ASSERT_TRUE(recorder_->WaitFor("sigConnecStatus(true)"));
    simulator_->SendBattery(Dongle::External, 35);
    ASSERT_TRUE(recorder_->WaitFor("sigBatteryChange(35)"));
}

}  // namespace
}  // namespace vellix::testing
