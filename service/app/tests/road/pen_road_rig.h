#pragma once

// The pen's main road with the real transports: the pen simulator behind the stand-in hidapi
// library (which must be first on LD_LIBRARY_PATH), device events through the notification
// component's test socket, the local server, the switcher and Pen, and a WebSocket client.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pen/pen.h"
#include "pen_simulator/pen_simulator.h"
#include "receiver/receiver_switcher.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/http_server/http_server_system.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/system_notify/system_notify_system.h"
#include "vorn/testing/local_client.h"

namespace app {
namespace testing {

class PenRoadRig {
public:
    // Throws std::runtime_error when the stand-in hidapi library is not the one loaded.
    PenRoadRig();
    ~PenRoadRig();

    // Registers one more receiver with the switcher; before Start.
    void AddReceiver(libs::common::receiver::Receiver::Type type,
                     const std::shared_ptr<libs::common::receiver::Receiver>& receiver);

    // Starts the subsystems and connects the client to "/VellixService"; false when it cannot.
    bool Start();

    // Reads pushes until one of the topic with that data (compact JSON) arrives; every push on the
    // way is kept in Seen ("topic data").
    bool AwaitPush(const std::string& topic, const std::string& data,
                   std::chrono::milliseconds wait = std::chrono::seconds(10));
    const std::vector<std::string>& Seen() const { return seen_; }
    // The frames written to the dongle as "20/04" (command/sub-command) or "24/00:02,00" (with the
    // first two data bytes of a function-key frame).
    std::vector<std::string> FramesOf(pen_simulator::Dongle dongle);

    pen_simulator::PenSimulator& Simulator() { return *sim_; }
    const std::string& EventSocket() const { return eventSocket_; }

private:
    std::string folder_;
    std::string eventSocket_;
    std::unique_ptr<pen_simulator::PenSimulator> sim_;
    Vorn::MemoryConfiguration configuration_;
    Vorn::SubsystemManager manager_;
    std::shared_ptr<Vorn::HttpServerSystem> http_;
    std::shared_ptr<Vorn::SystemNotifySystem> notify_;
    std::shared_ptr<receiver::ReceiverSwitcher> switcher_;
    std::shared_ptr<pen::Pen> pen_;
    Vorn::Testing::WebsocketClient client_;
    std::vector<std::string> seen_;
    bool started_ = false;
};

}  // namespace testing
}  // namespace app
