/*
 * Builds the list of network adapters from the kernel's interface list, sysfs, the route table,
 * resolver settings and DHCP leases. ReadInterfaceAddresses folds the flat address list into one
 * record per interface. EnumerateAdapters takes such records, reads routes and resolver settings
 * once for all of them, adds the sysfs facts and lease of each interface, and has BuildAdapter
 * fill a NetAdapter. The Parse functions work on text alone, so file access stays with their
 * callers. Missing sources leave fields empty or at their defaults and do not stop the
 * enumeration.
 */
#include "system/impl/net_sources.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sstream>

#include "system/impl/system_file.h"

namespace Vorn {
namespace Linux {
namespace {

// The only address length EnumerateAdapters lets through, and the size of the array BuildAdapter
// fills.
constexpr std::size_t kMacLength = 6;
constexpr unsigned kRouteUpFlag = 0x1;       // RTF_UP
constexpr unsigned kRouteGatewayFlag = 0x2;  // RTF_GATEWAY

std::string Dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : std::string();
}

// Addresses of an alias label ("eth0:1") belong to the interface before the colon.
InterfaceAddresses& EntryFor(std::vector<InterfaceAddresses>& interfaces, const char* label) {
    std::string name = label;
    // Without a colon find gives npos, and substr then keeps the whole name.
    name = name.substr(0, name.find(':'));
    auto found = std::find_if(interfaces.begin(), interfaces.end(),
                              [name](const InterfaceAddresses& item) { return item.name == name; });
    if (found != interfaces.end()) {
        return *found;
    }
    // Growing the vector can move its elements, so a reference from an earlier call must not be
    // used after this one. CollectInterfaceAddresses fetches a fresh reference for each list item.
    interfaces.emplace_back();
    interfaces.back().name = name;
    return interfaces.back();
}

void AddLinkEntry(InterfaceAddresses& entry, const sockaddr_ll& link) {
    // EnumerateAdapters drops an interface for which this was never set.
    entry.hasLinkEntry = true;
    entry.index = static_cast<uint32_t>(link.sll_ifindex);
    entry.hardwareType = link.sll_hatype;
    // sll_addr holds 8 bytes; a longer hardware address (InfiniBand's 20) is not stored whole.
    if (link.sll_halen <= sizeof link.sll_addr) {
        entry.hardwareAddress.assign(link.sll_addr, link.sll_addr + link.sll_halen);
    }
}

void AddIpv4Entry(InterfaceAddresses& entry, const ifaddrs& item) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(item.ifa_addr);
    // A missing netmask, or one of another family, leaves this value, so the address itself is
    // still recorded.
    std::string mask = "0.0.0.0";
    if (item.ifa_netmask != nullptr && item.ifa_netmask->sa_family == AF_INET) {
        mask = Dotted(reinterpret_cast<const sockaddr_in*>(item.ifa_netmask)->sin_addr);
    }
    entry.ipv4.emplace_back(Dotted(address->sin_addr), mask);
}

// The interface's facts in its sysfs folder. A folder or file that is missing leaves the default.
struct SysfsFacts {
    std::string operstate;
    bool hasDevice = false;
    bool wireless = false;
    std::string alias;
    std::string driver;
    std::string deviceType;  // DEVTYPE of uevent: "wlan", "bridge", "vlan", ...
    uint64_t speedBitsPerSecond = 0;
};

std::string UeventValue(const std::string& uevent, const std::string& key) {
    std::istringstream lines(uevent);
    std::string line;
    while (std::getline(lines, line)) {
        // The '=' is part of the comparison, so a longer key with the same start does not match.
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::string();
}

std::string LinkTargetName(const std::string& path) {
    char target[4096];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return std::string();
    }
    // readlink adds no terminator, so the returned length sets the end of the text. Only the last
    // path part is kept: "../../bus/pci/drivers/e1000e" gives "e1000e".
    std::string text(target, static_cast<std::size_t>(length));
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

SysfsFacts ReadSysfsFacts(const std::string& folder) {
    SysfsFacts facts;
    facts.operstate = TrimBlanks(ReadFirstLine(folder + "/operstate").value_or(""));
    facts.hasDevice = PathExists(folder + "/device");
    std::string uevent = ReadSystemFile(folder + "/uevent", 64 * 1024).value_or("");
    facts.deviceType = UeventValue(uevent, "DEVTYPE");
    // Any one of the three signs is enough.
    facts.wireless = PathExists(folder + "/wireless") || PathExists(folder + "/phy80211") ||
                     facts.deviceType == "wlan";
    facts.alias = TrimBlanks(ReadFirstLine(folder + "/ifalias").value_or(""));
    facts.driver = LinkTargetName(folder + "/device/driver");
    // Mbit/s; -1 or an unreadable file (a link that is down) means unknown.
    std::string speed = TrimBlanks(ReadFirstLine(folder + "/speed").value_or(""));
    // The digit test rejects "-1". At most 11 digits keep both stoull and the product in range:
    // 99999999999 * 1000000 is about 1e17, while 64 bits reach about 1.8e19. A speed of "1000"
    // becomes 1000000000.
    if (!speed.empty() && speed.find_first_not_of("0123456789") == std::string::npos &&
        speed.size() < 12) {
        facts.speedBitsPerSecond = std::stoull(speed) * 1000000ULL;
    }
    return facts;
}

// Connected: the kernel's operational state is "up"; interfaces that do not report one ("unknown",
// as the loopback does, or no sysfs folder) count as connected when they are running.
bool IsConnected(const SysfsFacts& facts, unsigned int flags) {
    if (facts.operstate == "up") {
        return true;
    }
    // Any other state, such as "down" or "dormant", means not connected, whatever the flags say.
    return (facts.operstate.empty() || facts.operstate == "unknown") && (flags & IFF_RUNNING);
}

// The driver comes before the device type: a wireless card can have both a driver and the type
// "wlan", and the driver's name is given.
std::string DescriptionOf(const SysfsFacts& facts, const InterfaceAddresses& item) {
    if (!facts.driver.empty()) {
        return facts.driver;
    }
    if (!facts.deviceType.empty()) {
        return facts.deviceType;
    }
    return item.hardwareType == ARPHRD_LOOPBACK ? "loopback" : item.name;
}

// The networkd file is named by interface index, the dhclient file by interface name. The second
// is tried only when the first cannot be read; a readable first file without a server address
// still gives an empty result.
std::string ReadDhcpServer(const InterfaceAddresses& item, const NetSources& sources) {
    auto lease =
        ReadSystemFile(sources.networkdLeaseFolder + "/" + std::to_string(item.index), 256 * 1024);
    if (!lease) {
        lease = ReadSystemFile(sources.dhclientLeaseFolder + "/dhclient." + item.name + ".leases",
                               1 << 20);
    }
    return lease ? ParseDhcpServer(*lease) : std::string();
}

// The first readable file settles the answer even if it names no server. Files are not merged, so
// the order of resolvConfFiles is the order of preference.
ResolverSettings ReadResolver(const NetSources& sources) {
    for (const auto& path : sources.resolvConfFiles) {
        if (auto text = ReadSystemFile(path, 256 * 1024)) {
            return ParseResolvConf(*text);
        }
    }
    return ResolverSettings{};
}

NetAdapter BuildAdapter(const InterfaceAddresses& item, const SysfsFacts& facts,
                        const std::vector<std::string>& gateways, const ResolverSettings& resolver,
                        const std::string& dhcpServer) {
    auto record = std::make_unique<NetAdapterImpl>(item.name);
    record->SetFriendlyName(facts.alias.empty() ? item.name : facts.alias);
    record->SetDescription(DescriptionOf(facts, item));
    uint8_t mac[kMacLength];
    // Copies as many bytes as hardwareAddress holds, so it must hold exactly 6. EnumerateAdapters
    // checks this before the call; a longer address would write past the array and a shorter one
    // would leave part of it unset.
    std::copy(item.hardwareAddress.begin(), item.hardwareAddress.end(), mac);
    record->SetMacAddress(mac);
    for (const auto& address : item.ipv4) {
        record->AddIpAddress(address.first, address.second);
    }
    // Either sign is enough. The result also decides below whether DNS settings are added and
    // whether the adapter can count as Ethernet.
    const bool loopback = item.hardwareType == ARPHRD_LOOPBACK || (item.flags & IFF_LOOPBACK);
    // The system's resolver serves every adapter that carries IPv4 traffic.
    if (!loopback && !item.ipv4.empty()) {
        if (!resolver.suffix.empty()) {
            record->AddDnsSuffix(resolver.suffix);
        }
        for (const auto& server : resolver.servers) {
            record->AddDnsServer(server);
        }
    }
    for (const auto& gateway : gateways) {
        record->AddGateway(gateway);
    }
    record->SetDhcpServer(dhcpServer);
    record->SetLoopback(loopback);
    record->SetWireless(facts.wireless);
    // Wireless interfaces usually report ARPHRD_ETHER too, so the hardware type alone does not
    // mean wired.
    record->SetEthernet(item.hardwareType == ARPHRD_ETHER && !facts.wireless && !loopback);
    record->SetLinkSpeed(facts.speedBitsPerSecond);
    // Bridges, tunnels and the loopback have no device link in sysfs, which is what marks them as
    // virtual here. ChooseMacAddress passes over such adapters.
    record->SetVirtual(!facts.hasDevice);
    record->SetEnabled((item.flags & IFF_UP) != 0);
    record->SetConnected(IsConnected(facts, item.flags));
    record->SetInterfaceIndex(item.index);
    return NetAdapter(std::move(record));
}

}  // namespace

// The list has one item per address, so an interface with a link entry and two IPv4 addresses
// appears three times and becomes one record. An IPv6 item adds no address but still creates the
// record and sets its flags.
std::vector<InterfaceAddresses> CollectInterfaceAddresses(const ifaddrs* list) {
    std::vector<InterfaceAddresses> interfaces;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // getifaddrs may leave ifa_addr null for an interface without an address, so this test
        // must come before the family is read.
        if (item->ifa_name == nullptr || item->ifa_addr == nullptr) {
            continue;
        }
        InterfaceAddresses& entry = EntryFor(interfaces, item->ifa_name);
        entry.flags = item->ifa_flags;
        if (item->ifa_addr->sa_family == AF_PACKET) {
            AddLinkEntry(entry, *reinterpret_cast<const sockaddr_ll*>(item->ifa_addr));
        } else if (item->ifa_addr->sa_family == AF_INET) {
            AddIpv4Entry(entry, *item);
        }
    }
    // Sorting waits for the end of the loop because a record gets its index only from its link
    // entry, which may come after the record was made. Records with equal indexes keep their order
    // of appearance, and EnumerateAdapters keeps the order set here.
    std::stable_sort(
        interfaces.begin(), interfaces.end(),
        [](const InterfaceAddresses& a, const InterfaceAddresses& b) { return a.index < b.index; });
    return interfaces;
}

std::vector<InterfaceAddresses> ReadInterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    // The records hold copies of names and addresses, so the list can be freed before they are
    // returned.
    auto interfaces = CollectInterfaceAddresses(list);
    ::freeifaddrs(list);
    return interfaces;
}

namespace {

// Calls visit(interface, gateway, flags) for every IPv4 default route of /proc/net/route text; the
// gateway is the number the kernel stores, in network byte order.
template <typename Visit>
void ForEachDefaultRoute(const std::string& routeText, Visit visit) {
    std::istringstream lines(routeText);
    std::string line;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // The mask is the eighth column, so a line with fewer is skipped; columns after it are
        // ignored.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        try {
            // Both must be zero: a default route matches every destination, which a mask other
            // than zero would rule out.
            if (std::stoul(destination, nullptr, 16) == 0 && std::stoul(mask, nullptr, 16) == 0) {
                // The flags are hexadecimal: "0003" is up and gateway together, while "0001" is a
                // route that leaves through the interface with no gateway.
                visit(name, std::stoul(gateway, nullptr, 16), std::stoul(flags, nullptr, 16));
            }
        } catch (const std::exception&) {
            continue;  // a field that is not hexadecimal
        }
    }
}

}  // namespace

std::map<std::string, std::vector<std::string>> ParseDefaultGateways(const std::string& routeText) {
    std::map<std::string, std::vector<std::string>> gateways;
    ForEachDefaultRoute(routeText, [&gateways](const std::string& name, unsigned long gateway,
                                               unsigned long flags) {
        if (flags & kRouteGatewayFlag) {
            in_addr address{};
            // Stored without a byte swap: the kernel prints the raw number as the host sees it, so
            // parsing it back restores the same bytes in memory.
            address.s_addr = static_cast<in_addr_t>(gateway);
            gateways[name].push_back(Dotted(address));
        }
    });
    return gateways;
}

std::vector<std::string> ParseDefaultRouteInterfaces(const std::string& routeText) {
    std::vector<std::string> names;
    ForEachDefaultRoute(routeText, [&names](const std::string& name, unsigned long,
                                            unsigned long flags) {
        // An interface can have several default routes, for example with different metrics; it is
        // listed once, at the place of its first one that is up.
        if ((flags & kRouteUpFlag) && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    });
    return names;
}

ResolverSettings ParseResolvConf(const std::string& text) {
    ResolverSettings settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword, value;
        // A line needs both a keyword and a value. Once both are read the keyword has at least one
        // character, so keyword[0] exists.
        if (!(fields >> keyword >> value) || keyword[0] == '#' || keyword[0] == ';') {
            continue;
        }
        in_addr address{};
        // An IPv6 server fails this conversion and is left out.
        if (keyword == "nameserver" && inet_pton(AF_INET, value.c_str(), &address) == 1) {
            settings.servers.push_back(Dotted(address));
        } else if (keyword == "search" || keyword == "domain") {
            // Only the first name of a search list is kept, and a later line replaces an earlier
            // one: "search a.example b.example" gives "a.example".
            settings.suffix = value;
        }
    }
    return settings;
}

std::string ParseDhcpServer(const std::string& leaseText) {
    std::string server;
    std::istringstream lines(leaseText);
    std::string line;
    const std::string networkdKey = "SERVER_ADDRESS=";
    const std::string dhclientKey = "option dhcp-server-identifier";
    while (std::getline(lines, line)) {
        line = TrimBlanks(line);
        std::string candidate;
        if (line.compare(0, networkdKey.size(), networkdKey) == 0) {
            candidate = line.substr(networkdKey.size());
        } else if (line.compare(0, dhclientKey.size(), dhclientKey) == 0) {
            candidate = TrimBlanks(line.substr(dhclientKey.size()));
            // dhclient ends its statements with a semicolon, which inet_pton would reject.
            if (!candidate.empty() && candidate.back() == ';') {
                candidate.pop_back();
            }
        }
        in_addr address{};
        if (!candidate.empty() && inet_pton(AF_INET, candidate.c_str(), &address) == 1) {
            // dhclient appends new leases to its file, so the loop goes on after a hit and the
            // last valid address wins. A line that does not convert leaves the earlier one in
            // place.
            server = Dotted(address);
        }
    }
    return server;
}

std::vector<NetAdapter> EnumerateAdapters(const std::vector<InterfaceAddresses>& interfaces,
                                          const NetSources& sources) {
    auto gateways = ParseDefaultGateways(ReadSystemFile(sources.routeFile).value_or(""));
    const ResolverSettings resolver = ReadResolver(sources);
    std::vector<NetAdapter> adapters;
    for (const auto& item : interfaces) {
        // Leaves out interfaces known only by an IP address and those whose hardware address is
        // not 6 bytes long. BuildAdapter relies on this length.
        if (!item.hasLinkEntry || item.hardwareAddress.size() != kMacLength) {
            continue;
        }
        const SysfsFacts facts = ReadSysfsFacts(sources.classNetFolder + "/" + item.name);
        // An interface whose hardware is absent is dropped, while one that is merely down stays in
        // the list.
        if (facts.operstate == "notpresent") {
            continue;
        }
        // Indexing the map adds an empty list for an interface without a default route, so the map
        // cannot be const and the adapter simply gets no gateway.
        adapters.push_back(BuildAdapter(item, facts, gateways[item.name], resolver,
                                        ReadDhcpServer(item, sources)));
    }
    return adapters;
}

}  // namespace Linux
}  // namespace Vorn
