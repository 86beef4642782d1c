/*
 * Converts device events to and from a text of lines: the action word first, then one path per
 * line. An arrival of the paths a and b is "arrival\na\nb". Decoding splits at newlines, so a path
 * must not contain one to survive the round trip.
 */
#include "vorn/system_notify/device_event.h"

#include <sstream>

namespace Vorn {

namespace {

constexpr const char* kArrivalWord = "arrival";
constexpr const char* kRemovalWord = "removal";

bool IsUsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos &&
           path.find('\r') == std::string::npos;
}

}  // namespace

std::string EncodeDeviceEvent(const DeviceEvent& event) {
    std::string text = event.action == DeviceAction::Arrival ? kArrivalWord : kRemovalWord;
    for (const std::string& path : event.paths) {
        text += '\n';
        text += path;
    }
    return text;
}

std::optional<DeviceEvent> DecodeDeviceEvent(const std::string& text) {
    std::istringstream lines(text);
    std::string word;
    std::getline(lines, word);
    DeviceEvent event;
    if (word == kArrivalWord) {
        event.action = DeviceAction::Arrival;
    } else if (word == kRemovalWord) {
        event.action = DeviceAction::Removal;
    } else {
        return std::nullopt;
    }
    std::string path;
    // A newline at the very end adds no path, but an empty line between paths does, and refuses
    // the whole event.
    while (std::getline(lines, path)) {
        if (!IsUsablePath(path)) {
            return std::nullopt;
        }
        event.paths.push_back(path);
    }
    if (event.paths.empty()) {
        return std::nullopt;
    }
    return event;
}

}  // namespace Vorn
