/*
 * Keeps what is known about one network interface in a record and hands it out through a handle
 * that behaves like a value. Each NetAdapter is the sole owner of its NetAdapterImpl, so copying a
 * handle clones the record and moving one leaves the source empty. The getters of the handle go
 * through RecordOf, which puts a shared empty record in place of a missing one, so they also work
 * after a move. The setters and Add methods fill a record in.
 */
#include "vorn/system/net_adapter.h"

#include <cstdio>
#include <cstring>

#include "system/impl/net_sources.h"

namespace Vorn {

NetAdapterImpl::NetAdapterImpl(const std::string& name) : name_(name) {}

// Leaves the copying to the assignment operator so that the list of fields exists once; mac_
// starts out null here.
NetAdapterImpl::NetAdapterImpl(const NetAdapterImpl& other) {
    *this = other;
}

// Written out field by field because mac_ is a unique_ptr and cannot be copied by default. A field
// added to the class must be added here too, or copies silently lose it.
NetAdapterImpl& NetAdapterImpl::operator=(const NetAdapterImpl& other) {
    // Without this test, assigning a record to itself would reset mac_ before reading it and lose
    // the address.
    if (this == &other) {
        return *this;
    }
    name_ = other.name_;
    friendlyName_ = other.friendlyName_;
    description_ = other.description_;
    dhcpServer_ = other.dhcpServer_;
    ipAddresses_ = other.ipAddresses_;
    gateways_ = other.gateways_;
    dnsServers_ = other.dnsServers_;
    dnsSuffixes_ = other.dnsSuffixes_;
    // Dropping the old address first means that copying from a record without one leaves none
    // here. Otherwise the copy gets its own six bytes, since the two records must not share a
    // buffer.
    mac_.reset();
    if (other.mac_) {
        mac_ = std::make_unique<uint8_t[]>(6);
        std::memcpy(mac_.get(), other.mac_.get(), 6);
    }
    linkSpeed_ = other.linkSpeed_;
    loopback_ = other.loopback_;
    ethernet_ = other.ethernet_;
    virtual_ = other.virtual_;
    wireless_ = other.wireless_;
    enabled_ = other.enabled_;
    connected_ = other.connected_;
    interfaceIndex_ = other.interfaceIndex_;
    return *this;
}

NetAdapterImpl::~NetAdapterImpl() = default;

// Bytes 0, 26 and 255 with the separator ":" begin the text as "00:1A:FF". The separator goes
// between pairs only, and a record without a hardware address gives an empty string.
std::string NetAdapterImpl::GetMacString(const std::string& separator) const {
    if (!mac_) {
        return std::string();
    }
    std::string text;
    for (int i = 0; i < 6; ++i) {
        // Two hex digits and the terminating null.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", mac_[i]);
        if (i > 0) {
            text += separator;
        }
        text += pair;
    }
    return text;
}

void NetAdapterImpl::AddIpAddress(const std::string& address, const std::string& netmask) {
    ipAddresses_.emplace_back(address, netmask);
}

void NetAdapterImpl::AddGateway(const std::string& gateway) {
    gateways_.push_back(gateway);
}

void NetAdapterImpl::AddDnsServer(const std::string& server) {
    dnsServers_.push_back(server);
}

void NetAdapterImpl::AddDnsSuffix(const std::string& suffix) {
    dnsSuffixes_.push_back(suffix);
}

void NetAdapterImpl::SetFriendlyName(const std::string& name) {
    friendlyName_ = name;
}

void NetAdapterImpl::SetDescription(const std::string& description) {
    description_ = description;
}

void NetAdapterImpl::SetDhcpServer(const std::string& server) {
    dhcpServer_ = server;
}

// The reference to an array of six lets the compiler refuse any other length. The buffer is made
// on the first call and overwritten on later ones.
void NetAdapterImpl::SetMacAddress(const uint8_t (&mac)[6]) {
    if (!mac_) {
        mac_ = std::make_unique<uint8_t[]>(6);
    }
    std::memcpy(mac_.get(), mac, 6);
}

void NetAdapterImpl::SetLinkSpeed(uint64_t bitsPerSecond) {
    // The largest 64-bit value is stored as 0, and other speeds are kept as they come.
    linkSpeed_ = bitsPerSecond == UINT64_MAX ? 0 : bitsPerSecond;
}

NetAdapter::NetAdapter(std::unique_ptr<NetAdapterImpl> impl) : impl_(std::move(impl)) {}

NetAdapter::NetAdapter(const NetAdapter& other)
    : impl_(other.impl_ ? std::make_unique<NetAdapterImpl>(*other.impl_) : nullptr) {}

NetAdapter& NetAdapter::operator=(const NetAdapter& other) {
    if (this != &other) {
        // The new record is complete before the old one is released, so this handle keeps its
        // record if the copy throws.
        impl_ = other.impl_ ? std::make_unique<NetAdapterImpl>(*other.impl_) : nullptr;
    }
    return *this;
}

NetAdapter::NetAdapter(NetAdapter&& other) noexcept = default;
NetAdapter& NetAdapter::operator=(NetAdapter&& other) noexcept = default;
NetAdapter::~NetAdapter() = default;

std::vector<NetAdapter> NetAdapter::GetAll() {
    return Linux::EnumerateAdapters(Linux::ReadInterfaceAddresses(), Linux::NetSources{});
}

// An empty handle answers like a record made from an empty name.
namespace {
const NetAdapterImpl& RecordOf(const std::unique_ptr<NetAdapterImpl>& impl) {
    // Static because a reference to it is returned; it is built on the first call and shared by
    // all empty handles.
    static const NetAdapterImpl kEmpty{std::string()};
    return impl ? *impl : kEmpty;
}
}  // namespace

std::string NetAdapter::GetFriendlyName() const {
    return RecordOf(impl_).GetFriendlyName();
}
std::string NetAdapter::GetDescription() const {
    return RecordOf(impl_).GetDescription();
}
std::string NetAdapter::GetDhcpServer() const {
    return RecordOf(impl_).GetDhcpServer();
}
NetAdapterImpl::AddressList NetAdapter::GetIpAddresses() const {
    return RecordOf(impl_).GetIpAddresses();
}
std::vector<std::string> NetAdapter::GetGateways() const {
    return RecordOf(impl_).GetGateways();
}
std::vector<std::string> NetAdapter::GetDnsServers() const {
    return RecordOf(impl_).GetDnsServers();
}
std::vector<std::string> NetAdapter::GetDnsSuffixes() const {
    return RecordOf(impl_).GetDnsSuffixes();
}
std::string NetAdapter::GetMacString(const std::string& separator) const {
    return RecordOf(impl_).GetMacString(separator);
}
bool NetAdapter::IsLoopback() const {
    return RecordOf(impl_).IsLoopback();
}
bool NetAdapter::IsEthernet() const {
    return RecordOf(impl_).IsEthernet();
}
bool NetAdapter::IsVirtual() const {
    return RecordOf(impl_).IsVirtual();
}
bool NetAdapter::IsWireless() const {
    return RecordOf(impl_).IsWireless();
}
bool NetAdapter::IsEnabled() const {
    return RecordOf(impl_).IsEnabled();
}
bool NetAdapter::IsConnected() const {
    return RecordOf(impl_).IsConnected();
}

}  // namespace Vorn
