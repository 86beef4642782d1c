#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {

enum class DeviceAction { Arrival, Removal };

// One arrival or removal with every device interface path it affects.
struct DeviceEvent {
    DeviceAction action = DeviceAction::Arrival;
    std::vector<std::string> paths;

    bool operator==(const DeviceEvent& other) const {
        return action == other.action && paths == other.paths;
    }
};

using DeviceEventSink = std::function<void(const DeviceEvent&)>;

// Where device events come from: the udev monitor in the running program, an injecting source in
// tests. A source calls the sink on a thread of its own, one call per event, until Stop returns.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // False when the source cannot run; the sink is then never called.
    virtual bool Start(const DeviceEventSink& sink) = 0;
    // Ends the source's thread and waits for it. Never called from the sink.
    virtual void Stop() = 0;
};

// The text form of an event, as test rigs send it: the action ("arrival" or "removal") on the
// first line, then one path a line.
std::string EncodeDeviceEvent(const DeviceEvent& event);
// Empty for an unknown action, no path, or a path with a line break or NUL byte in it.
std::optional<DeviceEvent> DecodeDeviceEvent(const std::string& text);

}  // namespace Vorn
