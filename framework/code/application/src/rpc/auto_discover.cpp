/*
 * Public face of node discovery: it keeps the default poll interval and forwards the work to
 * AutoDiscoverImpl.
 */
#include "vorn/rpc/auto_discover.h"

#include <cstdlib>

#include "rpc/auto_discover_impl.h"

namespace Vorn {
namespace Rpc {
namespace {

// Black-box tests shorten the poll through the environment.
std::chrono::nanoseconds InitialPollInterval() {
    const char* text = std::getenv("VORN_DISCOVERY_INTERVAL_MS");
    // Leading digits are enough, so "250ms" gives 250. Unset, non-numeric, zero and negative
    // values lead to the default interval.
    const long milliseconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    if (milliseconds > 0) {
        return std::chrono::milliseconds(milliseconds);
    }
    return AutoDiscover::kDefaultPollInterval;
}

}  // namespace

AutoDiscover::AutoDiscover()
    : impl_(std::make_unique<AutoDiscoverImpl>()), interval_(InitialPollInterval()) {}

AutoDiscover::~AutoDiscover() = default;

// Adapts the callback to Watch by dropping the protocol.
int AutoDiscover::Discover(const std::string& node, const DiscoverCallback& callback) {
    // The wrapper is never empty, so an empty callback still gets an id; its calls do nothing.
    return impl_->Watch(
        node,
        [callback](const std::string& name, unsigned short port, Protocol) {
            if (callback) {
                callback(name, port);
            }
        },
        interval_);
}

int AutoDiscover::Watch(const std::string& node, const WatchCallback& callback) {
    return impl_->Watch(node, callback, interval_);
}

// Zero or negative seconds select the object's own interval. The choice matters only when this
// call starts the poller; while one runs, its interval stays.
int AutoDiscover::Watch(const std::string& node, const WatchCallback& callback, int pollSeconds) {
    const std::chrono::nanoseconds interval =
        pollSeconds > 0 ? std::chrono::nanoseconds(std::chrono::seconds(pollSeconds)) : interval_;
    return impl_->Watch(node, callback, interval);
}

void AutoDiscover::Unwatch(int id) {
    impl_->Unwatch(id);
}

void AutoDiscover::Stop() {
    impl_->Stop();
}

// A running poller keeps its interval; the new one applies to a poller started later, for example
// after Stop.
void AutoDiscover::SetPollInterval(std::chrono::nanoseconds interval) {
    interval_ = interval;
}

}  // namespace Rpc
}  // namespace Vorn
