#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pen_simulator {

// How the simulated bootloader misbehaves on a request that a fault rule matches.
enum class DfuFault {
    Refuse,    // answers with result code 0x0A (operation failed) and does nothing
    Short,     // answers 60, opcode, 01 without the response's parameters
    WrongCrc,  // answers a checksum or select response with a CRC that differs from its own
    Silent,    // from this request on answers nothing and takes no data
};

// Secure DFU result codes the bootloader answers with.
enum DfuResult : std::uint8_t {
    kDfuSuccess = 0x01,
    kDfuOpcodeNotSupported = 0x02,
    kDfuInvalidParameter = 0x03,
    kDfuInsufficientResources = 0x04,
    kDfuOperationNotPermitted = 0x08,
    kDfuOperationFailed = 0x0A,
};

// The pen's Secure DFU bootloader, without a link: takes control-point requests and data
// packets and answers as the bootloader does. It keeps the offset and CRC-32 of each object type
// (the data objects' running over the whole image), refuses objects larger than its maximum and
// an execute before the object is complete, and records what it received and every breach of
// the procedure it saw. Thread-safe.
class SecureDfuTarget {
public:
    struct Limits {
        std::uint32_t maxCommandObject = 256;
        std::uint32_t maxDataObject = 4096;
    };

    SecureDfuTarget() : SecureDfuTarget(Limits{}) {}
    explicit SecureDfuTarget(Limits limits) : limits_(limits) {}

    // Applies fault to the occurrence-th request (1 = the first; 0 = every one) with this opcode
    // and object type (the selected or created type, or the current object's for checksum and
    // execute; 0 matches any).
    void AddFault(std::uint8_t opcode, std::uint8_t objectType, DfuFault fault, int occurrence = 1);

    // The n-th data packet (1 = the first) is lost on its way, as a radio may lose it.
    void DropDataPacket(std::size_t n);

    // One control-point request; the response to notify, or nothing when there is none.
    std::optional<std::vector<std::uint8_t>> Control(const std::uint8_t* request,
                                                     std::size_t count);
    // One data packet of the current object.
    void Data(const std::uint8_t* data, std::size_t count);
    // The links' entry points: each checks what its link carries, records a breach and drops
    // it, and passes the rest on to Control or Data.
    // A dongle output report: report id 0, AA BB CC, 0x22, sub-command (0x00 control request,
    // 0x03 data packet), n, 00, 56 data bytes, checksum.
    std::optional<std::vector<std::uint8_t>> OnDongleFrame(const std::uint8_t* frame,
                                                           std::size_t size);
    // A value written to the DFU control characteristic: the frame's 56 data bytes (the request,
    // then zeros) and its checksum.
    std::optional<std::vector<std::uint8_t>> OnBleControlValue(const std::uint8_t* value,
                                                               std::size_t size);
    // A value written to the DFU packet characteristic: 1 to 56 data bytes.
    void OnBlePacketValue(const std::uint8_t* value, std::size_t size);
    // Records a breach seen by the link below.
    void NoteViolation(const std::string& what);

    // The command object's bytes as received.
    std::vector<std::uint8_t> InitPacket() const;
    // The data objects' bytes as received, in order.
    std::vector<std::uint8_t> Image() const;
    // "select 1", "prn 0", "create 2 4096", "checksum", "execute", one per request.
    std::vector<std::string> Requests() const;
    std::vector<std::string> Violations() const;
    std::size_t DataPackets() const;
    std::size_t ExecutedDataObjects() const;
    bool CommandExecuted() const;

private:
    struct ObjectState {
        std::uint32_t offset = 0;  // bytes received of this type (running for data objects)
        std::uint32_t crc = 0;
        std::uint32_t objectStart = 0;
        std::uint32_t objectEnd = 0;
        bool created = false;
    };
    struct FaultRule {
        std::uint8_t opcode;
        std::uint8_t objectType;
        DfuFault fault;
        int occurrence;
        int seen = 0;
    };

    std::vector<std::uint8_t> Answer(std::uint8_t opcode, const std::uint8_t* request,
                                     std::size_t count, std::uint8_t objectType);
    std::vector<std::uint8_t> Select(std::uint8_t type);
    std::vector<std::uint8_t> Create(std::uint8_t type, std::uint32_t size);
    std::vector<std::uint8_t> Execute();
    std::optional<DfuFault> MatchFault(std::uint8_t opcode, std::uint8_t objectType);
    ObjectState& StateOf(std::uint8_t type) { return type == 1 ? command_ : data_; }

    const Limits limits_;
    mutable std::mutex lock_;
    std::vector<FaultRule> faults_;
    bool silent_ = false;
    std::uint8_t current_ = 0;  // the object type data goes to; 0 before the first create
    ObjectState command_;
    ObjectState data_;
    bool commandExecuted_ = false;
    std::size_t executedDataObjects_ = 0;
    std::size_t dataPackets_ = 0;
    std::size_t dropPacket_ = 0;
    std::vector<std::uint8_t> initPacket_;
    std::vector<std::uint8_t> image_;
    std::vector<std::string> requests_;
    std::vector<std::string> violations_;
};

}  // namespace pen_simulator
