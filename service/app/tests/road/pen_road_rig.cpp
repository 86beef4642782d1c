/*
 * Runs the pen subsystems in the test process against a simulated dongle. The constructor wires
 * everything around one temporary folder, and Start then brings the subsystems up and connects the
 * WebSocket client. From there a test watches two ends: AwaitPush consumes what the client is
 * sent, and FramesOf renders what was written to a dongle. Extra receivers go in between
 * construction and Start.
 */
#include "pen_road_rig.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "receiver/service_links.h"
#include "vorn/system_notify/device_event_socket.h"

namespace app {
namespace testing {

namespace {

// Bytes 4 and 5 are the command and sub-command: 0x20, 0x04 gives "20/04". Command 0x24 also shows
// bytes 8 and 9, hence the ten-byte minimum for every frame.
std::string Describe(const std::vector<std::uint8_t>& frame) {
    char text[32];
    if (frame.size() < 10) {
        return "short";
    }
    if (frame[4] == 0x24) {
        std::snprintf(text, sizeof text, "24/%02x:%02x,%02x", frame[5], frame[8], frame[9]);
    } else {
        std::snprintf(text, sizeof text, "%02x/%02x", frame[4], frame[5]);
    }
    return text;
}

}  // namespace

PenRoadRig::PenRoadRig() {
    // Looks for a marker symbol among the libraries already loaded, so a wrong library path fails
    // here, before any folder or transport exists.
    if (!dlsym(RTLD_DEFAULT, "vellix_fake_hidapi_loaded")) {
        throw std::runtime_error("the stand-in hidapi library is not first on LD_LIBRARY_PATH");
    }
    char pattern[] = "/tmp/vellix-road-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = pattern;
    // The variable is process-wide; the final 1 overwrites the value an earlier rig left behind.
    setenv(pen_simulator::kSocketFolderVariable, folder_.c_str(), 1);
    sim_ = std::make_unique<pen_simulator::PenSimulator>(folder_);
    eventSocket_ = folder_ + "/device-events";
    sim_->SetDeviceEventSocket(eventSocket_);

    // Port 0 lets the system pick a free port, which Start reads back from the running server.
    configuration_.SetInt("httpserver.h1.port", 0);
    http_ = std::make_shared<Vorn::HttpServerSystem>();
    const std::string socketPath = eventSocket_;
    notify_ = std::make_shared<Vorn::SystemNotifySystem>(
        [socketPath] { return Vorn::MakeSocketDeviceEventSource(socketPath); });
    // The lambdas below hold plain pointers; the rig's own http_ and notify_ members keep the
    // objects alive.
    Vorn::HttpServerSystem* http = http_.get();
    Vorn::SystemNotifySystem* notify = notify_.get();
    switcher_ = std::make_shared<receiver::ReceiverSwitcher>(
        receiver::MakeHidDongleLink(), receiver::MakeUnavailableBleLink(),
        receiver::MakeHttpLocalInterface([http] { return http; }),
        [notify] { return notify->GetNotify(); });
    pen_ = std::make_shared<pen::Pen>(switcher_);
    switcher_->AddReceiver(libs::common::receiver::Receiver::Type::Pen, pen_->GetReceiver().lock());
}

// The client closes first and the subsystems stop while the simulator still exists; the folder
// goes last because the simulator and the event socket use paths in it.
PenRoadRig::~PenRoadRig() {
    client_.Close();
    if (started_) {
        manager_.Stop();
        manager_.Uninitialize();
    }
    sim_.reset();
    std::filesystem::remove_all(folder_);
}

void PenRoadRig::AddReceiver(libs::common::receiver::Receiver::Type type,
                             const std::shared_ptr<libs::common::receiver::Receiver>& receiver) {
    switcher_->AddReceiver(type, receiver);
}

bool PenRoadRig::Start() {
    for (const std::shared_ptr<Vorn::Subsystem>& subsystem :
         std::vector<std::shared_ptr<Vorn::Subsystem>>{http_, notify_, switcher_, pen_}) {
        manager_.Add(subsystem);
    }
    manager_.Initialize(configuration_);
    manager_.OnInitialized();
    manager_.Start();
    // Set before the client connects, so the destructor stops the subsystems even when Start
    // returns false.
    started_ = true;
    Vorn::Http::Server* server = http_->GetServer("");
    return server && client_.Connect(server->GetPort(), "/VellixService");
}

bool PenRoadRig::AwaitPush(const std::string& topic, const std::string& data,
                           std::chrono::milliseconds wait) {
    for (;;) {
        // The wait applies to each read, not to the whole call: every unrelated push starts it
        // afresh.
        auto text = client_.Read(wait);
        if (!text) {
            return false;
        }
        const auto message = nlohmann::json::parse(*text);
        const std::string url = message.at("url");
        // dump() writes compact JSON with keys in alphabetical order, so expected data must have
        // that form, as in {"from":1,"state":"connect"}.
        const std::string body = message.at("data").dump();
        seen_.push_back(url + " " + body);
        if (url == topic && body == data) {
            return true;
        }
    }
}

std::vector<std::string> PenRoadRig::FramesOf(pen_simulator::Dongle dongle) {
    std::vector<std::string> frames;
    for (const auto& frame : sim_->Frames()) {
        if (frame.dongle == dongle) {
            frames.push_back(Describe(frame.bytes));
        }
    }
    return frames;
}

}  // namespace testing
}  // namespace app
