// The block of facts about the program, the machine and the network that starts every log.
#include <sstream>

#include "application_log.h"
#include "application_state.h"
#include "machine_facts.h"
#include "vorn/application/application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/string/byte_size.h"
#include "vorn/system/hardware.h"
#include "vorn/system/net_adapter.h"
#include "vorn/system/process.h"
#include "vorn/system/win_sid.h"
#include "vorn/system/win_token.h"

namespace Vorn {

namespace {

// LogAdapter passes this name too, so the adapter records appear under the same function as the
// rest of the block.
constexpr const char* kFunction = "Vorn::Application::LogBasicInfo";

// Joins the items without a separator, since each one carries its own brackets: "a" and "b" become
// "<a><b>", and an empty list becomes an empty string.
std::string Bracketed(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += "<" + item + ">";
    }
    return text;
}

// Keeps everything about one adapter in a single record, so that its addresses, name servers and
// gateways cannot be mixed up with those of the next adapter.
void LogAdapter(const NetAdapter& adapter) {
    std::string addresses;
    for (const auto& address : adapter.GetIpAddresses()) {
        addresses += "<" + address.first + "|" + address.second + ">";
    }
    // Only the first suffix is logged. The list may be empty, and front() on an empty vector is
    // undefined, hence the test in the statement below.
    const std::vector<std::string> suffixes = adapter.GetDnsSuffixes();
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << std::boolalpha << "[" << adapter.GetFriendlyName() << "]"
        << " | MAC:[" << adapter.GetMacString("") << "]"
        << " | Device:[" << adapter.GetDescription() << "]"
        << " | IsEth:" << adapter.IsEthernet() << " | IsWireless:" << adapter.IsWireless()
        << " | IsEnable:" << adapter.IsEnabled() << " | IsConnect:" << adapter.IsConnected()
        << " | IsVirtual:" << adapter.IsVirtual()
        << " | DNSsuffix:" << (suffixes.empty() ? std::string() : suffixes.front())
        << " | DHCP:" << adapter.GetDhcpServer() << " | IP:" << addresses
        << " | DNS:" << Bracketed(adapter.GetDnsServers())
        << " | GATEWAY:" << Bracketed(adapter.GetGateways());
}

}  // namespace

// Only reads the application.* and system.* settings, so they have to be in the configuration
// before this call to show up in the log.
void Application::LogBasicInfo() {
    Configuration& configuration = *GetConfiguration();
    std::string runMode = GetRunMode();
    // Changes the local copy for the log line only; the application's own run mode stays empty.
    if (runMode.empty()) {
        runMode = "DEFAULT";
    }
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Launcher "
        << (configuration.GetBool("application.runAsService", false) ? "Service " : "Application ")
        << configuration.GetString("application.name");
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Version: [" << configuration.GetString("application.product-version", "0.0.0.0") << "-"
        << configuration.GetString("application.version", "0.0.0.0") << "]";
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Os: " << configuration.GetString("system.fullname");
    // Gathering takes time, so a holder in the state supplies the facts if there is one; otherwise
    // they are gathered here and the log waits for them. This one snapshot serves the memory,
    // processor and adapter records below.
    const MachineFacts machine =
        state_->machineFacts ? state_->machineFacts->Take() : GatherMachineFacts();
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Memory: " << ByteSize::FromKiloBytes(machine.installedMemoryKb).ToString(true);
    // The list can be empty, and then the record is left out. With several processors only the
    // first is named.
    if (!machine.processors.empty()) {
        VORN_APPLICATION_LOG(kFunction, LogInfo) << "CPU: " << machine.processors.front().name;
    }
    const Process current = Process::GetCurrent();
    VORN_APPLICATION_LOG(kFunction, LogInfo) << "PID: " << current.GetId();
    VORN_APPLICATION_LOG(kFunction, LogInfo) << "Parent PID: " << current.GetParentId();
    // The account may be missing, in which case no user record is written.
    const auto account = WinToken::OpenProcessToken().GetUserAccount().second;
    if (account) {
        VORN_APPLICATION_LOG(kFunction, LogInfo)
            << "Launcher User: " << account->domain << "/" << account->user;
    }
    VORN_APPLICATION_LOG(kFunction, LogInfo) << "Session: " << current.GetSessionId();
    VORN_APPLICATION_LOG(kFunction, LogInfo) << "runmode: " << runMode << " mode";
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Launcher WorkDir : " << configuration.GetString("application.launchdir");
    VORN_APPLICATION_LOG(kFunction, LogInfo)
        << "Launcher ExcutePath : " << configuration.GetString("application.path");
    const std::vector<std::string>& args = GetArgs();
    // The index and the brackets keep empty arguments and outer spaces visible: an empty first
    // argument shows as [0]:[].
    for (std::size_t i = 0; i < args.size(); ++i) {
        VORN_APPLICATION_LOG(kFunction, LogInfo)
            << "Launcher Arguments [" << i << "]:[" << args[i] << "]";
    }
    for (const NetAdapter& adapter : machine.adapters) {
        LogAdapter(adapter);
    }
}

}  // namespace Vorn
