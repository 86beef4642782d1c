/*
 * Holds the destructors of the link and local interfaces, and a BLE link that does nothing, so
 * callers can use BLE without null checks.
 */
#include "receiver/transport_links.h"

#include "receiver/local_interface.h"

namespace app {
namespace receiver {

DongleLink::~DongleLink() = default;
BleLink::~BleLink() = default;

LocalInterface::~LocalInterface() = default;

namespace {

// IsStopped answers true, so the switcher's test for both links being stopped depends on the
// dongle alone, and StartBLEListen tries a start and returns false.
class UnavailableBleLink : public BleLink {
public:
    bool IsStopped() override { return true; }
    bool StartListen() override { return false; }
    void StopListen() override {}
    bool IsSupported() override { return false; }
    bool IsAvailable() override { return false; }
    bool HasConnectedDevice() override { return false; }
    void QueryConnection() override {}
    std::shared_ptr<libs::common::sender::Sender> MakeSender() override { return nullptr; }
    void AddReceiver(libs::common::receiver::Receiver::Type,
                     const std::shared_ptr<libs::common::receiver::Receiver>&) override {}
};

}  // namespace

std::shared_ptr<BleLink> MakeUnavailableBleLink() {
    return std::make_shared<UnavailableBleLink>();
}

}  // namespace receiver
}  // namespace app
