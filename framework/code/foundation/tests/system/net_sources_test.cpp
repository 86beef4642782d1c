/*
 * Tests the path from raw network data to finished adapter records. A hand-built address list goes
 * through CollectInterfaceAddresses, which groups it by interface, and EnumerateAdapters then
 * joins the groups with route, resolver, lease and sysfs files from a temporary tree.
 * ChooseMacAddress finally picks one address from the resulting list. The text parsers and the
 * record class are also tested alone. FakeIfaddrs owns the nodes that its list points to, so it
 * must live until the collection is done.
 */
#include "system/impl/net_sources.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "system/impl/mac_choice.h"
#include "temp_tree.h"

namespace {

using Vorn::Linux::InterfaceAddresses;

// Builds a getifaddrs-shaped list by hand, so that tests can give addresses of any length.
class FakeIfaddrs {
public:
    // Adds the link-level entry of an interface, which is where its index, hardware type and
    // hardware address come from. An empty mac gives a length of 0, as for a tunnel.
    void AddLink(const char* name, int index, unsigned flags, uint16_t type,
                 std::initializer_list<uint8_t> mac) {
        sockaddr_ll& link = links_.emplace_back();
        link.sll_family = AF_PACKET;
        link.sll_ifindex = index;
        link.sll_hatype = type;
        link.sll_halen = static_cast<unsigned char>(mac.size());
        // sll_addr has room for eight bytes, so the copy stops there, while sll_halen above keeps
        // the full length that was given.
        std::copy(mac.begin(), mac.begin() + std::min<std::size_t>(mac.size(), 8), link.sll_addr);
        Append(name, flags, reinterpret_cast<sockaddr*>(&link), nullptr);
    }
    // Adds one IPv4 entry. A null mask leaves the netmask pointer null, which the collector has to
    // cope with.
    void AddIpv4(const char* name, unsigned flags, const char* address, const char* mask) {
        sockaddr_in& addr = inets_.emplace_back();
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addr.sin_addr);
        sockaddr* maskAddress = nullptr;
        if (mask) {
            // Masks share the deque with the addresses. The reference addr stays valid, because
            // adding at the end of a deque does not move its elements.
            sockaddr_in& maskIn = inets_.emplace_back();
            maskIn.sin_family = AF_INET;
            inet_pton(AF_INET, mask, &maskIn.sin_addr);
            maskAddress = reinterpret_cast<sockaddr*>(&maskIn);
        }
        Append(name, flags, reinterpret_cast<sockaddr*>(&addr), maskAddress);
    }
    void AddWithoutAddress(const char* name) { Append(name, 0, nullptr, nullptr); }
    // The head still belongs to this object, so callers must not free it. With no entries the list
    // is a null pointer.
    const ifaddrs* List() const { return items_.empty() ? nullptr : &items_.front(); }

private:
    // Keeps the name pointer without copying the text, so the name must outlive the list; the
    // tests pass string literals.
    void Append(const char* name, unsigned flags, sockaddr* address, sockaddr* mask) {
        ifaddrs& item = items_.emplace_back();
        item.ifa_name = const_cast<char*>(name);
        item.ifa_flags = flags;
        item.ifa_addr = address;
        item.ifa_netmask = mask;
        // The new entry is already the last one, so its predecessor is at size - 2. Its own
        // ifa_next is null from value initialization and ends the list.
        if (items_.size() > 1) {
            items_[items_.size() - 2].ifa_next = &item;
        }
    }
    // Deques keep element addresses stable as they grow.
    std::deque<ifaddrs> items_;
    std::deque<sockaddr_ll> links_;
    std::deque<sockaddr_in> inets_;
};

// IFF_UP says that the interface is enabled and IFF_RUNNING that it is operational; the records
// report these as two separate facts.
constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING;

TEST(InterfaceAddresses, GroupsByInterfaceInIndexOrderWhateverTheAddressLength) {
    FakeIfaddrs list;
    // The links are added with indexes 3, 1, 2, 4, so the sorted result cannot come from the order
    // of insertion.
    list.AddLink("wlan0", 3, kUpRunning, ARPHRD_ETHER, {1, 2, 3, 4, 5, 6});
    list.AddLink("lo", 1, kUpRunning | IFF_LOOPBACK, ARPHRD_LOOPBACK, {0, 0, 0, 0, 0, 0});
    list.AddLink("tun0", 2, kUpRunning, ARPHRD_NONE, {});
    list.AddLink("ib0", 4, kUpRunning, ARPHRD_INFINIBAND, {1, 2, 3, 4, 5, 6, 7, 8});
    list.AddIpv4("wlan0", kUpRunning, "192.168.1.20", "255.255.255.0");
    // An alias label belongs to the interface before the colon, so this address must land under
    // wlan0 and create no fifth group.
    list.AddIpv4("wlan0:1", kUpRunning, "10.0.0.1", "255.255.255.255");
    list.AddIpv4("tun0", kUpRunning, "10.8.0.2", nullptr);
    list.AddWithoutAddress("ghost");

    auto interfaces = Vorn::Linux::CollectInterfaceAddresses(list.List());
    ASSERT_EQ(interfaces.size(), 4u);  // the entry without an address is skipped
    EXPECT_EQ(interfaces[0].name, "lo");
    EXPECT_EQ(interfaces[1].name, "tun0");
    EXPECT_TRUE(interfaces[1].hardwareAddress.empty());
    EXPECT_EQ(interfaces[1].ipv4.at(0),
              std::make_pair(std::string("10.8.0.2"), std::string("0.0.0.0")));
    EXPECT_EQ(interfaces[2].name, "wlan0");
    ASSERT_EQ(interfaces[2].ipv4.size(), 2u);
    EXPECT_EQ(interfaces[2].ipv4[1].first, "10.0.0.1");
    EXPECT_EQ(interfaces[2].ipv4[1].second, "255.255.255.255");
    // The collector keeps addresses of every length given here; dropping interfaces without a
    // usable one is left to EnumerateAdapters.
    EXPECT_EQ(interfaces[3].hardwareAddress.size(), 8u);
}

TEST(NetFiles, ParsesDefaultGateways) {
    auto gateways = Vorn::Linux::ParseDefaultGateways(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth1\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "eth1\t00000000\t0200000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth2\t00000000\tZZZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "short line\n");
    // The table prints each address as a hexadecimal number with its bytes reversed: 010200C0 is
    // C0 00 02 01, or 192.0.2.1. The second eth0 row is a subnet route and adds nothing.
    EXPECT_EQ(gateways["eth0"], std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(gateways["eth1"], std::vector<std::string>{"10.0.0.2"});
    // Asked with count, because the index operator would create the entry. The gateway ZZZZ is not
    // a number, so its row is dropped.
    EXPECT_EQ(gateways.count("eth2"), 0u);
}

// In the flags, 1 means up and 2 means that a gateway is used: tun0 with 0001 counts, eth1 with
// 0002 does not. The second eth0 row must not list the name twice, and eth3 falls out because its
// gateway cannot be read.
TEST(NetFiles, FindsTheInterfacesWithAnIpv4DefaultRoute) {
    // A default route without a gateway counts; one that is not up, or a narrower one, does not.
    EXPECT_EQ(Vorn::Linux::ParseDefaultRouteInterfaces(
                  "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                  "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n"
                  "eth0\t00000000\t020200C0\t0003\t0\t0\t10\t00000000\n"
                  "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n"
                  "eth1\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\n"
                  "eth2\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\n"
                  "eth3\t00000000\tZZ\t0003\t0\t0\t0\t00000000\n"),
              (std::vector<std::string>{"eth0", "tun0"}));
    EXPECT_TRUE(Vorn::Linux::ParseDefaultRouteInterfaces("").empty());
}

TEST(NetFiles, ParsesResolverAndLeases) {
    auto resolver = Vorn::Linux::ParseResolvConf(
        "# generated\nnameserver 10.255.255.53\nnameserver fe80::1\n; note\nnameserver 1.1.1.1\n"
        "domain old.example\nsearch lab.example corp.example\nnameserver bogus\n");
    // The IPv6 server and the word that is no address are left out, and the order of the file is
    // kept.
    EXPECT_EQ(resolver.servers, (std::vector<std::string>{"10.255.255.53", "1.1.1.1"}));
    // The suffix is the first name on the search line, not the domain given before it.
    EXPECT_EQ(resolver.suffix, "lab.example");

    EXPECT_EQ(Vorn::Linux::ParseDhcpServer("ADDRESS=10.0.0.5\nSERVER_ADDRESS=10.0.0.1\n"),
              "10.0.0.1");
    // A dhclient lease file grows at its end, so the last lease is the current one and its server
    // wins.
    EXPECT_EQ(Vorn::Linux::ParseDhcpServer(
                  "lease {\n  option dhcp-server-identifier 192.168.1.1;\n}\n"
                  "lease {\n  option dhcp-server-identifier 192.168.1.254;\n}\n"),
              "192.168.1.254");
    EXPECT_EQ(Vorn::Linux::ParseDhcpServer("SERVER_ADDRESS=not-an-address\n"), "");
}

// Holds a small imitation of the sysfs network folder and the files beside it. Enumerate supplies
// the matching address list under the same interface names, so a change to one side usually needs
// a change to the other.
class AdapterFixture : public ::testing::Test {
protected:
    AdapterFixture() {
        sources.classNetFolder = tree.Path("class/net");
        sources.routeFile = tree.Path("route");
        // The order is the order of preference. The first file is not written here, so the tests
        // use the second unless they create the first.
        sources.resolvConfFiles = {tree.Path("resolved.conf"), tree.Path("resolv.conf")};
        sources.networkdLeaseFolder = tree.Path("leases");
        sources.dhclientLeaseFolder = tree.Path("dhcp");
        tree.Write("route",
                   "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                   "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n");
        tree.Write("resolv.conf", "nameserver 192.168.1.1\nsearch home.example\n");
        // Lease files are named by interface index, and 2 is the index that Enumerate gives to
        // eth0.
        tree.Write("leases/2", "SERVER_ADDRESS=192.168.1.1\n");
        // eth0: a wired PCI card; wlan0: a wireless card, down; br0: a bridge; lo.
        tree.Write("class/net/eth0/operstate", "up\n");
        tree.Write("class/net/eth0/speed", "1000\n");
        tree.Write("class/net/eth0/ifalias", "Office LAN\n");
        tree.Write("class/net/eth0/uevent", "INTERFACE=eth0\nIFINDEX=2\n");
        tree.Write("devices/pci0/uevent", "");
        // The file x only makes the folder exist. The folder's name, reached through device and
        // then driver, becomes the description of eth0.
        tree.Write("drivers/e1000e/x", "");
        tree.Link(tree.Path("devices/pci0"), "class/net/eth0/device");
        tree.Link(tree.Path("drivers/e1000e"), "devices/pci0/driver");
        tree.Write("class/net/wlan0/operstate", "down\n");
        // A speed of -1 stands for unknown and has to become 0, not a huge unsigned number.
        tree.Write("class/net/wlan0/speed", "-1\n");
        tree.Write("class/net/wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\n");
        tree.MakeFolders("class/net/wlan0/wireless");
        tree.Link(tree.Path("devices/pci0"), "class/net/wlan0/device");
        tree.Write("class/net/br0/operstate", "up\n");
        tree.Write("class/net/br0/uevent", "DEVTYPE=bridge\n");
        tree.Write("class/net/gone0/operstate", "notpresent\n");
        tree.Write("class/net/lo/operstate", "unknown\n");
    }

    // Builds the records afresh on each call, so files written by a test beforehand are seen.
    // Indexes 1 to 7 fix the order, and with tun0 and gone0 dropped the result is lo, eth0, wlan0,
    // br0, nosys0. The local list may go away afterwards, as the records are used after it is
    // gone.
    std::vector<Vorn::NetAdapter> Enumerate() {
        FakeIfaddrs list;
        list.AddLink("lo", 1, kUpRunning | IFF_LOOPBACK, ARPHRD_LOOPBACK, {0, 0, 0, 0, 0, 0});
        list.AddLink("eth0", 2, kUpRunning, ARPHRD_ETHER, {0x00, 0x1b, 0x21, 0xab, 0xcd, 0xef});
        list.AddLink("wlan0", 3, 0, ARPHRD_ETHER, {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5});
        list.AddLink("br0", 4, kUpRunning, ARPHRD_ETHER, {2, 0, 0, 0, 0, 1});
        list.AddLink("gone0", 5, 0, ARPHRD_ETHER, {2, 0, 0, 0, 0, 2});
        list.AddLink("tun0", 6, kUpRunning, ARPHRD_NONE, {});
        list.AddLink("nosys0", 7, kUpRunning, ARPHRD_ETHER, {2, 0, 0, 0, 0, 3});
        list.AddIpv4("lo", kUpRunning, "127.0.0.1", "255.0.0.0");
        list.AddIpv4("eth0", kUpRunning, "192.168.1.20", "255.255.255.0");
        list.AddIpv4("eth0", kUpRunning, "192.168.1.21", "255.255.255.255");
        return Vorn::Linux::EnumerateAdapters(Vorn::Linux::CollectInterfaceAddresses(list.List()),
                                              sources);
    }

    TempTree tree;
    Vorn::Linux::NetSources sources;
};

TEST_F(AdapterFixture, BuildsRecordsFromAllSources) {
    auto adapters = Enumerate();
    // tun0 has no hardware address and gone0 is not present.
    ASSERT_EQ(adapters.size(), 5u);
    // This reference and those below point into records owned by the adapters vector, so it must
    // not be changed while they are in use.
    const Vorn::NetAdapterImpl& lo = *adapters[0].Get();
    EXPECT_EQ(lo.GetName(), "lo");
    EXPECT_TRUE(lo.IsLoopback());
    EXPECT_FALSE(lo.IsEthernet());
    // The state file of lo says "unknown", which must still count as connected.
    EXPECT_TRUE(lo.IsConnected());
    // The loopback has an IPv4 address but is given no name servers all the same.
    EXPECT_TRUE(lo.GetDnsServers().empty());

    const Vorn::NetAdapterImpl& eth = *adapters[1].Get();
    EXPECT_EQ(eth.GetName(), "eth0");
    EXPECT_EQ(eth.GetFriendlyName(), "Office LAN");
    EXPECT_EQ(eth.GetDescription(), "e1000e");
    EXPECT_EQ(eth.GetMacString(":"), "00:1B:21:AB:CD:EF");
    EXPECT_EQ(eth.GetMacString(""), "001B21ABCDEF");
    EXPECT_EQ(eth.GetIpAddresses(),
              (Vorn::NetAdapterImpl::AddressList{{"192.168.1.20", "255.255.255.0"},
                                                 {"192.168.1.21", "255.255.255.255"}}));
    EXPECT_EQ(eth.GetGateways(), std::vector<std::string>{"192.168.1.1"});
    EXPECT_EQ(eth.GetDnsServers(), std::vector<std::string>{"192.168.1.1"});
    EXPECT_EQ(eth.GetDnsSuffixes(), std::vector<std::string>{"home.example"});
    EXPECT_EQ(eth.GetDhcpServer(), "192.168.1.1");
    // The speed file counts megabits per second and the record bits per second: 1000 becomes
    // 1000000000.
    EXPECT_EQ(eth.GetLinkSpeed(), 1000000000u);
    EXPECT_EQ(eth.GetInterfaceIndex(), 2u);
    EXPECT_TRUE(eth.IsEthernet());
    EXPECT_FALSE(eth.IsVirtual());
    EXPECT_FALSE(eth.IsWireless());
    EXPECT_TRUE(eth.IsEnabled());
    EXPECT_TRUE(eth.IsConnected());

    const Vorn::NetAdapterImpl& wlan = *adapters[2].Get();
    EXPECT_TRUE(wlan.IsWireless());
    EXPECT_FALSE(wlan.IsEthernet());
    EXPECT_FALSE(wlan.IsVirtual());
    EXPECT_FALSE(wlan.IsEnabled());
    EXPECT_FALSE(wlan.IsConnected());
    EXPECT_EQ(wlan.GetLinkSpeed(), 0u);
    EXPECT_TRUE(wlan.GetDnsServers().empty());  // no IPv4 address

    const Vorn::NetAdapterImpl& bridge = *adapters[3].Get();
    EXPECT_TRUE(bridge.IsVirtual());
    // Without a driver link the description falls back to the DEVTYPE from uevent.
    EXPECT_EQ(bridge.GetDescription(), "bridge");

    // An interface whose sysfs folder is missing: virtual, connected from its running flag.
    const Vorn::NetAdapterImpl& nosys = *adapters[4].Get();
    EXPECT_EQ(nosys.GetName(), "nosys0");
    EXPECT_TRUE(nosys.IsVirtual());
    EXPECT_TRUE(nosys.IsConnected());
}

TEST_F(AdapterFixture, PrefersTheResolvedListAndTheMacChoiceFollowsTheTwoPasses) {
    tree.Write("resolved.conf", "nameserver 9.9.9.9\n");
    auto adapters = Enumerate();
    // Only the first resolver file that exists is used; the servers of the two are not merged.
    EXPECT_EQ(adapters[1].GetDnsServers(), std::vector<std::string>{"9.9.9.9"});
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress(adapters), "00:1B:21:AB:CD:EF");

    // Without the wired card the wireless one is chosen in the second pass.
    adapters.erase(adapters.begin() + 1);
    // Removing eth0 moved wlan0 to index 1, which is why the next step erases the same position
    // again.
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress(adapters), "A0:B1:C2:D3:E4:F5");

    // Only virtual and loopback adapters: no MAC.
    adapters.erase(adapters.begin() + 1);
    // What remains is lo, br0 and nosys0, and the answer for no match is an all-zero text, not an
    // empty one.
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress(adapters), "00:00:00:00:00:00");
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress({}), "00:00:00:00:00:00");
}

TEST(MacChoice, AllZeroWiredAddressFallsThroughToTheSecondPass) {
    // A new record counts as wired and enabled, so this one needs no flags, while the wireless one
    // below must have its wired flag cleared.
    auto wired = std::make_unique<Vorn::NetAdapterImpl>("eth0");
    const uint8_t zero[6] = {};
    wired->SetMacAddress(zero);
    auto wireless = std::make_unique<Vorn::NetAdapterImpl>("wlan0");
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    wireless->SetMacAddress(mac);
    wireless->SetEthernet(false);
    wireless->SetWireless(true);
    std::vector<Vorn::NetAdapter> adapters;
    adapters.emplace_back(std::move(wired));
    adapters.emplace_back(std::move(wireless));
    // The second pass starts again from the first adapter, whose address is all zero.
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress(adapters), "00:00:00:00:00:00");
    std::swap(adapters[0], adapters[1]);
    // The first pass still refuses the zero address of the wired card, and the second now meets
    // the wireless card first.
    EXPECT_EQ(Vorn::Linux::ChooseMacAddress(adapters), "01:02:03:04:05:06");
}

TEST(NetAdapterRecord, DefaultsAndCopies) {
    Vorn::NetAdapterImpl record("x");
    EXPECT_TRUE(record.IsEthernet());
    EXPECT_TRUE(record.IsEnabled());
    EXPECT_FALSE(record.IsConnected());
    // Before an address is set the text is empty, which differs from the zeros shown for an
    // address that was set to zero.
    EXPECT_EQ(record.GetMacString(":"), "");
    record.SetLinkSpeed(UINT64_MAX);
    // The largest 64-bit value means an unknown speed and is stored as 0.
    EXPECT_EQ(record.GetLinkSpeed(), 0u);

    const uint8_t mac[6] = {0xde, 0xad, 0xbe, 0xef, 0, 1};
    record.SetMacAddress(mac);
    Vorn::NetAdapter handle(std::make_unique<Vorn::NetAdapterImpl>(record));
    Vorn::NetAdapter copy = handle;
    // Copying a handle copies its record, so the two never share one and a change to either leaves
    // the other alone.
    EXPECT_NE(copy.Get(), handle.Get());
    EXPECT_EQ(copy.GetMacString("-"), "DE-AD-BE-EF-00-01");
    Vorn::NetAdapter moved = std::move(copy);
    EXPECT_EQ(moved.GetMacString(""), "DEADBEEF0001");
    Vorn::NetAdapter empty;
    // Copying a handle without a record must give another empty one and not follow the null
    // pointer.
    Vorn::NetAdapter emptyCopy = empty;
    EXPECT_EQ(emptyCopy.Get(), nullptr);
    EXPECT_EQ(emptyCopy.GetMacString(":"), "");
}

}  // namespace
