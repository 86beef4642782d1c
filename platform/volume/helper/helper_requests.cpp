/*
 * Turns one request string into one answer string. The first byte picks the action and the rest is
 * its argument: requests about a volume control lead with the control's number and go through
 * OnSink, while those about the reply's audio go to output_. OpenSink hands out the number that
 * later requests must quote, so sinks_ and nextSink_ carry over from one request to the next.
 */
#include "helper_requests.h"

#include <cstdio>
#include <cstdlib>

#include "vorn/volume/sound_requests.h"

namespace Vorn {
namespace Audio {

namespace {

std::string Done(const std::string& text = {}) {
    return kSoundDone + text;
}

std::string Failed(const std::string& why) {
    return kSoundFailed + why;
}

// A whole decimal number, all of `text`.
bool ParseNumber(const std::string& text, unsigned long& number) {
    char* end = nullptr;
    number = std::strtoul(text.c_str(), &end, 10);
    // strtoul leaves `end` at the first character it cannot use, so "12x" stops at the x and is
    // refused.
    return !text.empty() && end != text.c_str() && *end == '\0';
}

}  // namespace

std::string HelperRequests::Answer(const std::string& request) {
    if (request.empty()) {
        return Failed("an empty request");
    }
    const std::string arguments = request.substr(1);
    switch (static_cast<SoundRequest>(request[0])) {
        case SoundRequest::OpenSink:
            return OpenSink(arguments);
        case SoundRequest::CloseSink:
        case SoundRequest::GetVolume:
        case SoundRequest::SetVolume:
        case SoundRequest::SetMute:
            return OnSink(request[0], arguments);
        case SoundRequest::Play:
            return Play(arguments);
        // This only queues; starting the stream is left to Play.
        case SoundRequest::Audio:
            return output_.Queue(arguments) ? Done() : Failed("the reply's audio is too long");
        case SoundRequest::Stop:
            output_.Stop();
            return Done();
    }
    // A first byte that matches no case falls out of the switch to here.
    return Failed("an unknown request");
}

std::string HelperRequests::OpenSink(const std::string& arguments) {
    unsigned long timeout = 0;
    if (!ParseNumber(arguments, timeout) || sinks_.size() >= kMostSinks) {
        return Failed("no volume control: a malformed request, or too many open");
    }
    // The sink enters the map only once it is connected and has found its output; on an early
    // return it is destroyed, which closes its connection.
    auto sink = std::make_unique<PulseSink>(std::chrono::milliseconds(timeout));
    if (!sink->Connect()) {
        return Failed("cannot reach the sound server: " + sink->Error());
    }
    if (!sink->FindDefaultSink()) {
        return Failed("the sound server has no default output");
    }
    // Numbers count up and are not handed out again on a close, so a request with a closed
    // control's number fails instead of reaching a newer control.
    const unsigned long number = nextSink_++;
    sinks_[number] = std::move(sink);
    return Done(std::to_string(number));
}

std::string HelperRequests::OnSink(char kind, const std::string& arguments) {
    // "3 0.5" gives number 3 and value "0.5"; without a blank the whole text is the number and the
    // value is empty.
    const std::size_t blank = arguments.find(' ');
    unsigned long number = 0;
    const auto sink =
        ParseNumber(arguments.substr(0, blank), number) ? sinks_.find(number) : sinks_.end();
    if (sink == sinks_.end()) {
        return Failed("no such volume control");
    }
    const std::string value = blank == std::string::npos ? "" : arguments.substr(blank + 1);
    switch (static_cast<SoundRequest>(kind)) {
        case SoundRequest::CloseSink:
            sinks_.erase(sink);
            return Done();
        case SoundRequest::GetVolume: {
            const auto volume = sink->second->GetVolume();
            char text[32];
            // 17 significant digits let the reader get back exactly the same double.
            std::snprintf(text, sizeof text, "%.17g", volume.value_or(0.0));
            return volume ? Done(text) : Failed("the volume cannot be read");
        }
        case SoundRequest::SetVolume: {
            char* end = nullptr;
            const double fraction = std::strtod(value.c_str(), &end);
            // A text such as "nan" parses, but fails both range comparisons.
            const bool valid =
                end != value.c_str() && *end == '\0' && fraction >= 0.0 && fraction <= 1.0;
            return valid && sink->second->SetVolume(fraction) ? Done()
                                                              : Failed("the volume was not set");
        }
        // Only SetMute gets here, as Answer passes on just four kinds.
        default:
            return (value == "1" || value == "0") && sink->second->SetMute(value == "1")
                       ? Done()
                       : Failed("the mute state was not set");
    }
}

std::string HelperRequests::Play(const std::string& arguments) {
    if (arguments.empty() || (arguments[0] != '1' && arguments[0] != '0')) {
        return Failed("a malformed request to play");
    }
    const AudioOutput::Played played = output_.Play(arguments[0] == '1', arguments.substr(1));
    return played.done ? Done(played.text) : Failed(played.text);
}

}  // namespace Audio
}  // namespace Vorn
