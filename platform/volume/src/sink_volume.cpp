#include "vorn/volume/sink_volume.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "vorn/application/log_hook.h"
#include "vorn/volume/sound_helper.h"
#include "vorn/volume/sound_requests.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr const char* kLogName = "Vorn::Audio::SinkVolume";

// Beyond the helper's own waits for the server: the channel's round trip on a loaded machine.
constexpr std::chrono::seconds kHelperMargin{1};

// How long the helper may take for one request: an opening connects and asks twice, each step
// bounded by the time-out.
std::chrono::milliseconds HelperWait(std::chrono::milliseconds timeout) {
    return 3 * timeout + kHelperMargin;
}

// The helper's failures are logged here, with this program's log.
void LogFailure(const std::optional<SoundHelper::Answer>& answer) {
    if (answer && !answer->done) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << answer->text;
    }
}

}  // namespace

std::unique_ptr<SinkVolume> SinkVolume::Open(const Processes::SessionUser& user,
                                             std::chrono::milliseconds timeout) {
    return Open(SoundHelper::Shared(), user, timeout);
}

std::unique_ptr<SinkVolume> SinkVolume::Open(SoundHelper& helper,
                                             const Processes::SessionUser& user,
                                             std::chrono::milliseconds timeout) {
    const auto answer =
        helper.Ask(user, SoundMessage(SoundRequest::OpenSink, std::to_string(timeout.count())),
                   HelperWait(timeout));
    LogFailure(answer);
    if (!answer || !answer->done) {
        return nullptr;
    }
    return std::unique_ptr<SinkVolume>(
        new SinkVolume(helper, user, answer->text, answer->helper, timeout));
}

SinkVolume::SinkVolume(SoundHelper& helper, Processes::SessionUser user, std::string sink,
                       std::uint64_t helperId, std::chrono::milliseconds timeout)
    : helper_(helper),
      user_(std::move(user)),
      sink_(std::move(sink)),
      helperId_(helperId),
      timeout_(timeout) {}

SinkVolume::~SinkVolume() {
    Ask(static_cast<char>(SoundRequest::CloseSink));
}

std::optional<std::string> SinkVolume::Ask(char kind, const std::string& arguments) {
    std::string request(1, kind);
    request += sink_;
    if (!arguments.empty()) {
        request += " " + arguments;
    }
    const auto answer = helper_.Ask(user_, request, HelperWait(timeout_), helperId_);
    LogFailure(answer);
    if (!answer || !answer->done) {
        return std::nullopt;
    }
    return answer->text;
}

std::optional<double> SinkVolume::GetVolume() {
    const auto text = Ask(static_cast<char>(SoundRequest::GetVolume));
    if (!text) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double fraction = std::strtod(text->c_str(), &end);
    // The helper runs as the user: what it reports is a level only when it is one.
    if (end == text->c_str() || *end != '\0' || !std::isfinite(fraction) || fraction < 0.0) {
        return std::nullopt;
    }
    return fraction;
}

bool SinkVolume::SetVolume(double fraction) {
    if (!(fraction >= 0.0 && fraction <= 1.0)) {
        return false;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", fraction);
    return Ask(static_cast<char>(SoundRequest::SetVolume), text).has_value();
}

bool SinkVolume::SetMute(bool muted) {
    return Ask(static_cast<char>(SoundRequest::SetMute), muted ? "1" : "0").has_value();
}

}  // namespace Audio
}  // namespace Vorn
