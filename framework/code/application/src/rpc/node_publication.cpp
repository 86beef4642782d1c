#include "vorn/rpc/node_publication.h"

#include "rpc/auto_discover_impl.h"
#include "rpc/node_record.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace Rpc {
namespace {

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Custom:
            return "CUSTOM";
        case VornRpc:
            return "VORN_RPC";
        case Http:
            return "HTTP";
        case Https:
            return "HTTPS";
        default:
            return "";
    }
}

void WriteProtocol(WinRegistry& record, Protocol protocol) {
    if (protocol != None) {
        record.SetString("protocol", ProtocolName(protocol));
        return;
    }
    // A protocol left from an earlier publication would tell readers to speak the wrong one.
    if (record.ValueExists("protocol")) {
        try {
            record.DeleteValue("protocol");
        } catch (const NotFoundException& error) {
            VORN_THROW(SystemException, "Failed to set registry value", error.Message(), 0);
        }
    }
}

// Throws SystemException when the hive cannot be written. Each value is a commit of its own and a
// watcher reads the record as soon as one lands; a reader takes a new pid or port as a new record
// and never looks at a later change of the protocol alone. So the protocol and the program's name
// go first and the pid last: whoever sees this process's pid sees the whole record.
void WriteRecord(HKEY root, const std::string& node, unsigned short port, Protocol protocol) {
    WinRegistry record(root, NodeRecordKey(node), false, false, true);
    const Process self = Process::GetCurrent();
    WriteProtocol(record, protocol);
    record.SetString("exe", self.GetName());
    record.SetInt("port", port);
    record.SetInt("pid", static_cast<std::int32_t>(self.GetId()));
}

}  // namespace

bool FindNode(const std::string& node, unsigned short& port, Protocol& protocol) {
    const auto context = AutoDiscoverImpl::MakeContext(node);
    if (!AutoDiscoverImpl::ReadRegistration(context).found) {
        return false;
    }
    port = static_cast<unsigned short>(context->port);
    protocol = context->protocol;
    return true;
}

bool FindNode(const std::string& node, unsigned short& port) {
    Protocol ignored = None;
    return FindNode(node, port, ignored);
}

bool Publish(const std::string& node, unsigned short port, Protocol protocol) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        try {
            WriteRecord(root, node, port, protocol);
            return true;
        } catch (const SystemException&) {
            // typically: an ordinary account may not write the machine hive
        }
    }
    return false;
}

bool Publish(const std::vector<std::string>& nodes, unsigned short port, Protocol protocol) {
    for (const std::string& node : nodes) {
        if (!Publish(node, port, protocol)) {
            return false;
        }
    }
    return true;
}

}  // namespace Rpc
}  // namespace Vorn
