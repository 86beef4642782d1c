#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorn {

// One network adapter as the enumeration found it. On Linux the name is the interface name
// ("eth0"), the friendly name its alias when one is set, and the description names its driver.
class NetAdapterImpl {
public:
    using AddressList = std::vector<std::pair<std::string, std::string>>;

    explicit NetAdapterImpl(const std::string& name);
    // A record of that name and friendly name and nothing else: Ethernet and enabled, not
    // connected.
    NetAdapterImpl(const std::string& name, const std::string& friendlyName);
    NetAdapterImpl(const NetAdapterImpl& other);
    NetAdapterImpl& operator=(const NetAdapterImpl& other);
    ~NetAdapterImpl();

    std::string GetName() const { return name_; }
    std::string GetFriendlyName() const { return friendlyName_; }
    std::string GetDescription() const { return description_; }
    std::string GetDhcpServer() const { return dhcpServer_; }
    AddressList GetIpAddresses() const { return ipAddresses_; }
    std::vector<std::string> GetGateways() const { return gateways_; }
    std::vector<std::string> GetDnsServers() const { return dnsServers_; }
    std::vector<std::string> GetDnsSuffixes() const { return dnsSuffixes_; }
    // Six upper-case hexadecimal pairs joined by the separator; empty when there is no MAC.
    std::string GetMacString(const std::string& separator) const;
    uint64_t GetLinkSpeed() const { return linkSpeed_; }
    uint32_t GetInterfaceIndex() const { return interfaceIndex_; }
    bool IsLoopback() const { return loopback_; }
    bool IsEthernet() const { return ethernet_; }
    bool IsVirtual() const { return virtual_; }
    bool IsWireless() const { return wireless_; }
    bool IsEnabled() const { return enabled_; }
    bool IsConnected() const { return connected_; }

    // Reads the interface of this name again and replaces every field; false (and the record left
    // as it was) when no such interface is listed.
    bool Refresh();
    // Whether an IPv4 default route goes out through the interface and its link is running.
    bool IsConnectedToInternet() const;
    // Brings the interface up or down (needs CAP_NET_ADMIN); false when no interface has this
    // name or the system refuses.
    bool Connect() const;
    bool Disconnect() const;

    void AddIpAddress(const std::string& address, const std::string& netmask);
    void AddGateway(const std::string& gateway);
    void AddDnsServer(const std::string& server);
    void AddDnsSuffix(const std::string& suffix);
    void SetFriendlyName(const std::string& name);
    void SetDescription(const std::string& description);
    void SetDhcpServer(const std::string& server);
    void SetMacAddress(const uint8_t (&mac)[6]);
    // Bits per second; the all-ones value (speed unknown) becomes 0.
    void SetLinkSpeed(uint64_t bitsPerSecond);
    void SetInterfaceIndex(uint32_t index) { interfaceIndex_ = index; }
    void SetLoopback(bool value) { loopback_ = value; }
    void SetEthernet(bool value) { ethernet_ = value; }
    void SetVirtual(bool value) { virtual_ = value; }
    void SetWireless(bool value) { wireless_ = value; }
    void SetEnabled(bool value) { enabled_ = value; }
    void SetConnected(bool value) { connected_ = value; }

private:
    std::string name_;
    std::string friendlyName_;
    std::string description_;
    std::string dhcpServer_;
    AddressList ipAddresses_;
    std::vector<std::string> gateways_;
    std::vector<std::string> dnsServers_;
    std::vector<std::string> dnsSuffixes_;
    std::unique_ptr<uint8_t[]> mac_;
    uint64_t linkSpeed_ = 0;
    bool loopback_ = false;
    bool ethernet_ = true;
    bool virtual_ = false;
    bool wireless_ = false;
    bool enabled_ = true;
    bool connected_ = false;
    uint32_t interfaceIndex_ = 0;
};

// The handle that programs hold: it owns one record.
class NetAdapter {
public:
    NetAdapter() = default;
    explicit NetAdapter(std::unique_ptr<NetAdapterImpl> impl);
    NetAdapter(const NetAdapter& other);
    NetAdapter& operator=(const NetAdapter& other);
    NetAdapter(NetAdapter&& other) noexcept;
    NetAdapter& operator=(NetAdapter&& other) noexcept;
    ~NetAdapter();

    // Every network interface of the machine with a six-byte hardware address, in interface-index
    // order. Nothing is cached: each call reads the system again.
    static std::vector<NetAdapter> GetAll();

    std::string GetFriendlyName() const;
    std::string GetDescription() const;
    std::string GetDhcpServer() const;
    NetAdapterImpl::AddressList GetIpAddresses() const;
    std::vector<std::string> GetGateways() const;
    std::vector<std::string> GetDnsServers() const;
    std::vector<std::string> GetDnsSuffixes() const;
    std::string GetMacString(const std::string& separator) const;
    bool IsLoopback() const;
    bool IsEthernet() const;
    bool IsVirtual() const;
    bool IsWireless() const;
    bool IsEnabled() const;
    bool IsConnected() const;

    // The record's operations of the same names; false for an empty handle.
    bool Refresh();
    bool IsConnectedToInternet() const;
    bool Connect() const;
    bool Disconnect() const;

    // The record itself; null for an empty handle.
    const NetAdapterImpl* Get() const { return impl_.get(); }

private:
    std::unique_ptr<NetAdapterImpl> impl_;
};

}  // namespace Vorn
