// What a network adapter record does beyond holding what the enumeration found: reading itself
// again, telling whether it reaches the internet, and bringing its interface up or down.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "system/impl/net_sources.h"
#include "system/impl/system_file.h"
#include "vorn/system/net_adapter.h"
#include "vorn/system/win_handle.h"

namespace Vorn {

namespace {

// The interface request for a name, or false when the name cannot be an interface's.
bool RequestFor(const std::string& name, ifreq& request) {
    // The name must leave room for its terminating null: with IFNAMSIZ at 16, a name of 15
    // characters passes and one of 16 is refused.
    if (name.empty() || name.size() >= IFNAMSIZ) {
        return false;
    }
    // The zeros also terminate the name, as the copy below brings no null of its own.
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, name.data(), name.size());
    return true;
}

bool ReadFlags(int socket, ifreq& request) {
    return ::ioctl(socket, SIOCGIFFLAGS, &request) == 0;
}

bool InterfaceFlags(const std::string& name, unsigned int& flags) {
    ifreq request{};
    // The socket only gives the ioctl something to act on; no traffic goes through it.
    WinHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.IsInvalid() || !RequestFor(name, request) || !ReadFlags(socket.Get(), request)) {
        return false;
    }
    // ifr_flags is a signed short, so without the cast a set top bit would spread into the upper
    // half of flags.
    flags = static_cast<unsigned short>(request.ifr_flags);
    return true;
}

// Reads the flags before writing them because the kernel takes the whole flag word: only IFF_UP
// may change, and the others go back as they were. The kernel refuses the write to a process
// without the right to administer the network, which gives false.
bool SetUp(const std::string& name, bool up) {
    ifreq request{};
    WinHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.IsInvalid() || !RequestFor(name, request) || !ReadFlags(socket.Get(), request)) {
        return false;
    }
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    }
    return ::ioctl(socket.Get(), SIOCSIFFLAGS, &request) == 0;
}

}  // namespace

NetAdapterImpl::NetAdapterImpl(const std::string& name, const std::string& friendlyName)
    : name_(name), friendlyName_(friendlyName) {}

// Enumerates the adapters anew and takes over the one with the same name. If the interface has
// gone, the record keeps its old values and the answer is false.
bool NetAdapterImpl::Refresh() {
    for (const NetAdapter& adapter : NetAdapter::GetAll()) {
        if (adapter.Get() != nullptr && adapter.Get()->GetName() == name_) {
            *this = *adapter.Get();
            return true;
        }
    }
    return false;
}

// Decides from local state alone, without sending anything: the interface must be up and running,
// and a default route must lead through it.
bool NetAdapterImpl::IsConnectedToInternet() const {
    unsigned int flags = 0;
    if (!InterfaceFlags(name_, flags) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) {
        return false;
    }
    // An unreadable route file is parsed as empty text.
    const auto names = Linux::ParseDefaultRouteInterfaces(
        Linux::ReadSystemFile(Linux::NetSources{}.routeFile).value_or(""));
    return std::find(names.begin(), names.end(), name_) != names.end();
}

// Const because only the system's interface changes; the fields of this record stay as they were
// until Refresh.
bool NetAdapterImpl::Connect() const {
    return SetUp(name_, true);
}

bool NetAdapterImpl::Disconnect() const {
    return SetUp(name_, false);
}

// An empty handle answers false, here and in the three methods below.
bool NetAdapter::Refresh() {
    return impl_ && impl_->Refresh();
}

bool NetAdapter::IsConnectedToInternet() const {
    return impl_ && impl_->IsConnectedToInternet();
}

bool NetAdapter::Connect() const {
    return impl_ && impl_->Connect();
}

bool NetAdapter::Disconnect() const {
    return impl_ && impl_->Disconnect();
}

}  // namespace Vorn
