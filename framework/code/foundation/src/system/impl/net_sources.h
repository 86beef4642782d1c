#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorn/system/net_adapter.h"

struct ifaddrs;

namespace Vorn {
namespace Linux {

// What getifaddrs says about one interface.
struct InterfaceAddresses {
    std::string name;
    uint32_t index = 0;
    unsigned int flags = 0;                // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
    uint16_t hardwareType = 0;             // ARPHRD_ETHER, ARPHRD_LOOPBACK, ...
    std::vector<uint8_t> hardwareAddress;  // as long as the kernel says
    bool hasLinkEntry = false;             // an AF_PACKET entry was listed
    std::vector<std::pair<std::string, std::string>> ipv4;  // (address, netmask), dotted
};

// Groups a getifaddrs list by interface, in interface-index order. Entries without an address, and
// hardware addresses whose length the entry cannot hold, are skipped.
std::vector<InterfaceAddresses> CollectInterfaceAddresses(const ifaddrs* list);
// The same for the running system; empty when getifaddrs fails.
std::vector<InterfaceAddresses> ReadInterfaceAddresses();

// Default gateways per interface from /proc/net/route text, dotted, in file order.
std::map<std::string, std::vector<std::string>> ParseDefaultGateways(const std::string& routeText);

// The interfaces with an IPv4 default route that is up, from /proc/net/route text.
std::vector<std::string> ParseDefaultRouteInterfaces(const std::string& routeText);

struct ResolverSettings {
    std::vector<std::string> servers;  // IPv4 name servers, dotted
    std::string suffix;                // first name of the last "search" or "domain" line
};
ResolverSettings ParseResolvConf(const std::string& text);

// The DHCP server of a lease file: SERVER_ADDRESS= (systemd-networkd, NetworkManager) or the last
// "option dhcp-server-identifier" (dhclient); empty when there is none.
std::string ParseDhcpServer(const std::string& leaseText);

// Where the enumeration reads; tests point these at fixture files and folders.
struct NetSources {
    std::string classNetFolder = "/sys/class/net";
    std::string routeFile = "/proc/net/route";
    // The first of these that can be read is the resolver configuration. systemd-resolved's own
    // list comes first: /etc/resolv.conf then names only its local stub.
    std::vector<std::string> resolvConfFiles = {"/run/systemd/resolve/resolv.conf",
                                                "/etc/resolv.conf"};
    // systemd-networkd's leases are named by interface index; dhclient's by interface name.
    std::string networkdLeaseFolder = "/run/systemd/netif/leases";
    std::string dhclientLeaseFolder = "/var/lib/dhcp";
};

// Builds the adapter records from getifaddrs' view and the files of sources. Only interfaces with a
// six-byte hardware address are taken, and none whose operational state is "notpresent".
std::vector<NetAdapter> EnumerateAdapters(const std::vector<InterfaceAddresses>& interfaces,
                                          const NetSources& sources);

}  // namespace Linux
}  // namespace Vorn
