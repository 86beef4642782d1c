/*
 * Plays the bootloader's side of a firmware transfer in memory and keeps a record of what the
 * sender did. A request enters through Control, which looks for a planned fault, lets Answer run
 * the request and may then damage the response; packet bytes enter through Data and go to the
 * object created last. The expected order is create, data, execute for the init packet, then the
 * same for each data object. Control and Data hold lock_ throughout, so the helpers below them
 * take no lock and write to violations_ directly: calling NoteViolation there would lock the same
 * mutex twice.
 */
#include "pen_simulator/secure_dfu_target.h"

#include <zlib.h>

namespace pen_simulator {

namespace {

constexpr std::uint8_t kResponseCode = 0x60;
constexpr std::uint8_t kCreate = 0x01;
constexpr std::uint8_t kSetPrn = 0x02;
constexpr std::uint8_t kChecksum = 0x03;
constexpr std::uint8_t kExecute = 0x04;
constexpr std::uint8_t kSelect = 0x06;
constexpr std::uint8_t kCommandObject = 0x01;
constexpr std::uint8_t kDataObject = 0x02;

// Appends four bytes, lowest first: 0x00001000 becomes 00 10 00 00.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t ReadLittleEndian(const std::uint8_t* bytes) {
    // Each byte is widened before the shift; as a plain int, a high top byte shifted by 24 would
    // reach the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::vector<std::uint8_t> Result(std::uint8_t opcode, std::uint8_t result) {
    return {kResponseCode, opcode, result};
}

}  // namespace

// Rules are tried in the order they were added, and each keeps its own count of matching requests.
void SecureDfuTarget::AddFault(std::uint8_t opcode, std::uint8_t objectType, DfuFault fault,
                               int occurrence) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.push_back(FaultRule{opcode, objectType, fault, occurrence});
}

std::optional<std::vector<std::uint8_t>> SecureDfuTarget::Control(const std::uint8_t* request,
                                                                  std::size_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (silent_ || request == nullptr || count == 0) {
        return std::nullopt;
    }
    const std::uint8_t opcode = request[0];
    // Only select and create name an object type in their second byte. For the others a fault rule
    // is matched against the object created last, or against 0 while there is none.
    const bool namesType = (opcode == kSelect || opcode == kCreate) && count >= 2;
    const std::uint8_t objectType = namesType ? request[1] : current_;
    const std::optional<DfuFault> fault = MatchFault(opcode, objectType);
    if (fault == DfuFault::Silent) {
        silent_ = true;
        return std::nullopt;
    }
    // A refused request returns before Answer, so it changes no object and is missing from
    // requests_. The faults further down act after Answer: the request has taken effect and only
    // its response is damaged.
    if (fault == DfuFault::Refuse) {
        return Result(opcode, kDfuOperationFailed);
    }
    std::vector<std::uint8_t> response = Answer(opcode, request, count, objectType);
    // Leaves just the response code, opcode and result. Only successful select (15 bytes) and
    // checksum (11 bytes) responses are long enough to be cut.
    if (fault == DfuFault::Short && response.size() > 3) {
        response.resize(3);
    }
    // Both responses of 11 bytes or more end in the CRC, at index 7 for checksum and 11 for
    // select. XOR with a non-zero constant guarantees a value that differs from the real one.
    if (fault == DfuFault::WrongCrc && response.size() >= 11) {
        const std::size_t crcAt = response.size() - 4;
        const std::uint32_t wrong = ReadLittleEndian(&response[crcAt]) ^ 0x5A5A5A5Au;
        response.resize(crcAt);
        PutLittleEndian(response, wrong);
    }
    return response;
}

std::vector<std::uint8_t> SecureDfuTarget::Answer(std::uint8_t opcode, const std::uint8_t* request,
                                                  std::size_t count, std::uint8_t objectType) {
    // Each case checks the exact request length before reading its fields; a wrong length breaks
    // out to the shared refusal after the switch.
    switch (opcode) {
        case kSelect:
            if (count != 2) {
                break;
            }
            requests_.push_back("select " + std::to_string(objectType));
            return Select(objectType);
        case kSetPrn:
            if (count != 3) {
                break;
            }
            requests_.push_back("prn " + std::to_string(request[1] | request[2] << 8));
            return Result(opcode, kDfuSuccess);
        case kCreate:
            if (count != 6) {
                break;
            }
            requests_.push_back("create " + std::to_string(objectType) + " " +
                                std::to_string(ReadLittleEndian(request + 2)));
            return Create(objectType, ReadLittleEndian(request + 2));
        case kChecksum: {
            if (count != 1) {
                break;
            }
            requests_.push_back("checksum");
            // Before the first create there is no current object, so the command object's state is
            // reported.
            const ObjectState& state = StateOf(current_ == 0 ? kCommandObject : current_);
            std::vector<std::uint8_t> response = Result(opcode, kDfuSuccess);
            PutLittleEndian(response, state.offset);
            PutLittleEndian(response, state.crc);
            return response;
        }
        case kExecute:
            if (count != 1) {
                break;
            }
            requests_.push_back("execute");
            return Execute();
        default:
            violations_.push_back("unknown opcode " + std::to_string(opcode));
            return Result(opcode, kDfuOpcodeNotSupported);
    }
    violations_.push_back("opcode " + std::to_string(opcode) + " with " + std::to_string(count) +
                          " bytes");
    return Result(opcode, kDfuInvalidParameter);
}

// Reports the size limit, offset and CRC, in that order. It leaves current_ alone: only Create
// decides where later packets go.
std::vector<std::uint8_t> SecureDfuTarget::Select(std::uint8_t type) {
    if (type != kCommandObject && type != kDataObject) {
        return Result(kSelect, kDfuInvalidParameter);
    }
    const ObjectState& state = StateOf(type);
    std::vector<std::uint8_t> response = Result(kSelect, kDfuSuccess);
    PutLittleEndian(response,
                    type == kCommandObject ? limits_.maxCommandObject : limits_.maxDataObject);
    PutLittleEndian(response, state.offset);
    PutLittleEndian(response, state.crc);
    return response;
}

std::vector<std::uint8_t> SecureDfuTarget::Create(std::uint8_t type, std::uint32_t size) {
    if (type != kCommandObject && type != kDataObject) {
        return Result(kCreate, kDfuInvalidParameter);
    }
    const std::uint32_t limit =
        type == kCommandObject ? limits_.maxCommandObject : limits_.maxDataObject;
    if (size > limit) {
        violations_.push_back("object of " + std::to_string(size) + " bytes over the limit");
        return Result(kCreate, kDfuInsufficientResources);
    }
    // The init packet has to be executed first, and creating a new command object withdraws that
    // permission again.
    if (type == kDataObject && !commandExecuted_) {
        violations_.push_back("data object before the init packet was executed");
        return Result(kCreate, kDfuOperationNotPermitted);
    }
    ObjectState& state = StateOf(type);
    if (type == kCommandObject) {
        // A new init packet starts the whole transfer again.
        state = ObjectState{};
        // The packet count, requests and violations are not cleared, so they run on across
        // transfers.
        initPacket_.clear();
        data_ = ObjectState{};
        image_.clear();
        commandExecuted_ = false;
        executedDataObjects_ = 0;
    }
    // A data object continues at the offset already reached. For an image of 5000 bytes with a
    // limit of 4096, the first object spans 0 to 4096 and the second, of 904 bytes, 4096 to 5000.
    state.objectStart = state.offset;
    state.objectEnd = state.offset + size;
    state.created = true;
    current_ = type;
    return Result(kCreate, kDfuSuccess);
}

std::vector<std::uint8_t> SecureDfuTarget::Execute() {
    if (current_ == 0) {
        violations_.push_back("execute without an object");
        return Result(kExecute, kDfuOperationNotPermitted);
    }
    ObjectState& state = StateOf(current_);
    // The object must be filled exactly to its end.
    if (!state.created || state.offset != state.objectEnd) {
        violations_.push_back("execute of an incomplete object");
        return Result(kExecute, kDfuOperationNotPermitted);
    }
    // Closes the object, so a second execute or further data is refused until the next create.
    state.created = false;
    if (current_ == kCommandObject) {
        commandExecuted_ = true;
    } else {
        ++executedDataObjects_;
    }
    return Result(kExecute, kDfuSuccess);
}

void SecureDfuTarget::Data(const std::uint8_t* data, std::size_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (silent_) {
        return;
    }
    // Counting comes before the drop test, so packets are numbered from 1 and a dropPacket_ of 0
    // drops none. A dropped packet leaves offset and CRC as they were: after three 20-byte packets
    // with one dropped, the offset is 40.
    ++dataPackets_;
    if (dataPackets_ == dropPacket_) {
        return;
    }
    if (current_ == 0 || !StateOf(current_).created) {
        violations_.push_back("data without an object");
        return;
    }
    ObjectState& state = StateOf(current_);
    // A packet that would cross the end is refused whole: at offset 4090 with the end at 4096,
    // none of 20 bytes is stored.
    if (state.offset + count > state.objectEnd) {
        violations_.push_back("data past the object's end");
        return;
    }
    // The CRC continues from its previous value, so for data objects it covers the image so far,
    // not just the current object.
    state.crc = static_cast<std::uint32_t>(crc32(state.crc, data, static_cast<uInt>(count)));
    state.offset += static_cast<std::uint32_t>(count);
    std::vector<std::uint8_t>& target = current_ == kCommandObject ? initPacket_ : image_;
    target.insert(target.end(), data, data + count);
}

void SecureDfuTarget::DropDataPacket(std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    dropPacket_ = n;
}

// For callers that do not hold lock_, such as the link checks.
void SecureDfuTarget::NoteViolation(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock_);
    violations_.push_back(what);
}

// A rule's objectType of 0 fits any type, and an occurrence of 0 fires on each match. With
// occurrence 2 the first match only counts, the second fires and the third passes. A rule that
// fires ends the search, so later rules do not count that request.
std::optional<DfuFault> SecureDfuTarget::MatchFault(std::uint8_t opcode, std::uint8_t objectType) {
    for (FaultRule& rule : faults_) {
        if (rule.opcode != opcode || (rule.objectType != 0 && rule.objectType != objectType)) {
            continue;
        }
        ++rule.seen;
        if (rule.occurrence == 0 || rule.seen == rule.occurrence) {
            return rule.fault;
        }
    }
    return std::nullopt;
}

// This and the getters below return copies made under the lock, so they can be called while
// another thread feeds the target.
std::vector<std::uint8_t> SecureDfuTarget::InitPacket() const {
    std::lock_guard<std::mutex> guard(lock_);
    return initPacket_;
}

std::vector<std::uint8_t> SecureDfuTarget::Image() const {
    std::lock_guard<std::mutex> guard(lock_);
    return image_;
}

std::vector<std::string> SecureDfuTarget::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::string> SecureDfuTarget::Violations() const {
    std::lock_guard<std::mutex> guard(lock_);
    return violations_;
}

std::size_t SecureDfuTarget::DataPackets() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dataPackets_;
}

std::size_t SecureDfuTarget::ExecutedDataObjects() const {
    std::lock_guard<std::mutex> guard(lock_);
    return executedDataObjects_;
}

bool SecureDfuTarget::CommandExecuted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return commandExecuted_;
}

}  // namespace pen_simulator
