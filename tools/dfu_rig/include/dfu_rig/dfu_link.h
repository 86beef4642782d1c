#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/common/sender/sender.h"
#include "pen_simulator/secure_dfu_target.h"

namespace dfu_rig {

// A sender that plays one pen link to a simulated bootloader: Send turns each message object
// into what that link carries and hands it to the bootloader, and the bootloader's responses
// reach the DFU receiver framed as that link delivers them, on a thread of the link's own (as a
// transport's receiving thread would).
class DfuLink : public libs::common::sender::Sender {
public:
    ~DfuLink() override;

    bool Send(const std::shared_ptr<libs::common::object::Object>& object) override;

    const std::shared_ptr<pen_simulator::SecureDfuTarget>& Target() const { return target_; }
    // From the n-th send on (1 = the first), Send refuses as a failing link would.
    void FailSendsFrom(std::size_t n);
    // Bytes the link carried towards the pen, and how many sends it took.
    std::uint64_t LinkBytes() const;
    std::size_t Sends() const;
    // Ends and joins the link's thread; responses still waiting are dropped. Call it before
    // dropping what the receiver's callback reaches (the upgrader holds this link: were the
    // thread's callback the last to hold the upgrader, the link would end on its own thread).
    void Close();

protected:
    explicit DfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target);

    // Hands the object to the bootloader as this link carries it; adds the bytes carried.
    // Returns the bootloader's response, if any. False result: the link cannot carry it.
    virtual bool Carry(libs::common::object::Object& object, std::uint64_t& linkBytes,
                       std::optional<std::vector<std::uint8_t>>& response) = 0;
    // On the link's thread: hands the response to the DFU receiver as the link frames it.
    virtual void Deliver(const std::vector<std::uint8_t>& response) = 0;
    // Each subclass calls Close first in its destructor, so that no delivery reaches a
    // half-destroyed link.

private:
    void DeliveryLoop();

    std::shared_ptr<pen_simulator::SecureDfuTarget> target_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::vector<std::uint8_t>> responses_;
    bool stopping_ = false;
    std::size_t failFrom_ = 0;
    std::size_t sends_ = 0;
    std::uint64_t linkBytes_ = 0;
    std::thread deliverer_;
};

// The USB dongle: every object goes as a 65-byte output report; responses come back as input
// reports through the dongle receiver's dispatch.
class DongleDfuLink : public DfuLink {
public:
    DongleDfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target,
                  std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver);
    ~DongleDfuLink() override;

protected:
    bool Carry(libs::common::object::Object& object, std::uint64_t& linkBytes,
               std::optional<std::vector<std::uint8_t>>& response) override;
    void Deliver(const std::vector<std::uint8_t>& response) override;

private:
    // The dongle receiver's own dispatch, with the DFU receiver registered.
    std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver_;
    std::shared_ptr<libs::common::receiver::Receiver> dispatch_;
};

// Bluetooth LE: control requests are written to the DFU control characteristic, packets to the
// DFU packet characteristic; responses are the control characteristic's notifications.
class BleDfuLink : public DfuLink {
public:
    BleDfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target,
               std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver);
    ~BleDfuLink() override;

protected:
    bool Carry(libs::common::object::Object& object, std::uint64_t& linkBytes,
               std::optional<std::vector<std::uint8_t>>& response) override;
    void Deliver(const std::vector<std::uint8_t>& response) override;

private:
    std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver_;
};

}  // namespace dfu_rig
