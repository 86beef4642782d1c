#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "vorn/volume/sink_volume.h"

namespace Vorn {
namespace Audio {

// What a SinkVolume does, made by the volume module (pulse_module/): the only binary that links
// the sound server's client library, which pulls in the sound-file codecs; a program loads it when
// it first reads or sets the volume instead of at its start.
class SinkVolume::Impl {
public:
    virtual ~Impl() = default;
    virtual std::optional<double> GetVolume() = 0;
    // `fraction` is already checked to lie within 0 to 1.
    virtual bool SetVolume(double fraction) = 0;
    virtual std::optional<bool> GetMute() = 0;
    virtual bool SetMute(bool muted) = 0;
};

// The volume module's file name, in the program's folder.
constexpr const char* kVolumeModuleName = "vorn_pulse_volume.so";

// The module's entry points, which connect on the calling thread and log nothing: the caller
// runs them with the ids of the server's user and logs with its own. The first connects to
// `server` and finds its default output; null (the reason in `error`) when the server cannot be
// reached or has no output. The object is made with the module's operator new and deleted through
// the virtual destructor. The name carries the interface's version, so that a module of another
// version is refused as one without the entry point.
using OpenSinkFunction = SinkVolume::Impl* (*)(const PulseServer& server,
                                               std::chrono::milliseconds timeout,
                                               std::string& error);
constexpr const char* kOpenSinkSymbol = "VornOpenSinkV2";
// The second connects to `server` and lets it go: whether it greets within the time-out (the
// reason in `error` when not).
using ServerAnswersFunction = bool (*)(const PulseServer& server, std::chrono::milliseconds timeout,
                                       std::string& error);
constexpr const char* kServerAnswersSymbol = "VornServerAnswersV2";

}  // namespace Audio
}  // namespace Vorn
