#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {

// Reads a WebSocket client's pushes as "topic compact-JSON" texts and keeps every one it read.
class PushReader {
public:
    explicit PushReader(Vorn::Testing::WebsocketClient& client) : client_(client) {}

    // Reads until a push of the topic arrives and gives its data; nothing when the service falls
    // silent for the limit first.
    std::optional<std::string> Next(const std::string& topic,
                                    std::chrono::seconds limit = std::chrono::seconds(20)) {
        while (auto text = client_.Read(limit)) {
            const auto message = nlohmann::json::parse(*text);
            seen_.push_back(message["url"].get<std::string>() + " " + message["data"].dump());
            if (message["url"] == topic) {
                return message["data"].dump();
            }
        }
        return std::nullopt;
    }
    // Reads until that push arrives; false when the service falls silent for the limit first.
    bool Await(const std::string& topic, const std::string& data,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
        while (auto next = Next(topic, limit)) {
            if (*next == data) {
                return true;
            }
        }
        return false;
    }
    // The data of every push of the topic read so far, oldest first.
    std::vector<std::string> Seen(const std::string& topic) const {
        std::vector<std::string> data;
        for (const auto& push : seen_) {
            if (push.rfind(topic + " ", 0) == 0) {
                data.push_back(push.substr(topic.size() + 1));
            }
        }
        return data;
    }
    int Count(const std::string& topic, const std::string& data) const {
        return static_cast<int>(std::count(seen_.begin(), seen_.end(), topic + " " + data));
    }

private:
    Vorn::Testing::WebsocketClient& client_;
    std::vector<std::string> seen_;
};

// A pen request frame as "command/sub-command", function-key frames with their first two data
// bytes; commandAt is where the command byte sits (after AA BB CC, and after the report id over
// the dongle).
inline std::string FrameName(const std::vector<std::uint8_t>& frame, std::size_t commandAt) {
    if (frame.size() < commandAt + 6) {
        return "short";
    }
    const std::uint8_t command = frame[commandAt];
    const std::uint8_t subCommand = frame[commandAt + 1];
    char text[32];
    if (command == 0x24) {
        std::snprintf(text, sizeof text, "24/%02x:%02x,%02x", subCommand, frame[commandAt + 4],
                      frame[commandAt + 5]);
    } else {
        std::snprintf(text, sizeof text, "%02x/%02x", command, subCommand);
    }
    return text;
}

// Lets the service meet a pen simulator whose sockets are in `folder` instead of the host's USB:
// the stand-in hidapi library first on its library path, the simulator's socket folder, and
// device events through the event socket `eventSocket`. Needs VELLIX_FAKE_HIDAPI_DIR from the
// test's build.
inline void UsePenSimulatorFolder(ServiceRig& rig, const std::string& folder,
                                  const std::string& eventSocket) {
    const char* inherited = getenv("LD_LIBRARY_PATH");
    rig.SetEnvironment("LD_LIBRARY_PATH", std::string(VELLIX_FAKE_HIDAPI_DIR) +
                                              (inherited ? std::string(":") + inherited : ""));
    rig.SetEnvironment(pen_simulator::kSocketFolderVariable, folder);
    rig.SetEnvironment(Vorn::kDeviceEventSocketVariable, eventSocket);
}

// The same with the test's own simulator, whose sockets are in the rig's folder.
inline void UsePenSimulator(ServiceRig& rig, pen_simulator::PenSimulator& simulator) {
    const std::string eventSocket = rig.Folder() + "/device-events";
    simulator.SetDeviceEventSocket(eventSocket);
    UsePenSimulatorFolder(rig, rig.Folder(), eventSocket);
}

}  // namespace testing
}  // namespace vellix
