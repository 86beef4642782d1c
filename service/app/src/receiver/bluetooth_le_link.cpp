/*
 * Fits the Bluetooth LE library to the link interface the service works with. Listening and the
 * registered receivers belong to the library's receiver; support, availability and connection
 * questions go to the device service. The receiver and the senders made here share that one device
 * service.
 */
#include "libs/ble/ble_device_service.h"
#include "libs/ble/receiver_ble.h"
#include "receiver/service_links.h"

namespace app {
namespace receiver {

namespace {

// Bluetooth LE over the system's stack: the device service finds and connects the pen, the
// receiver hands its payloads on.
class BluetoothLeLink : public BleLink {
public:
    explicit BluetoothLeLink(std::shared_ptr<libs::bluetooth::BleDeviceService> service)
        : service_(std::move(service)),
          receiver_(std::make_shared<libs::bluetooth::ReceiverBle>(service_)) {}

    bool IsStopped() override { return receiver_->IsStopped(); }
    bool StartListen() override { return receiver_->StartListen(); }
    void StopListen() override { receiver_->StopListen(); }
    bool IsSupported() override { return service_->IsSupported(); }
    bool IsAvailable() override { return service_->IsAvailable(); }
    bool HasConnectedDevice() override { return service_->HasConnectedDevice(); }
    void QueryConnection() override { service_->QueryConnection(); }

    std::shared_ptr<libs::common::sender::Sender> MakeSender() override {
        // Each call makes a new sender on the shared service. It is made even with no pen
        // connected, so a non-null sender does not tell that one is there.
        return std::make_shared<libs::bluetooth::SenderBLE>(service_);
    }

    void AddReceiver(libs::common::receiver::Receiver::Type type,
                     const std::shared_ptr<libs::common::receiver::Receiver>& receiver) override {
        receiver_->AddReceiver(type, receiver);
    }

private:
    // Must stay declared before receiver_: members are initialised in declaration order, and the
    // receiver is built from this one.
    std::shared_ptr<libs::bluetooth::BleDeviceService> service_;
    std::shared_ptr<libs::bluetooth::ReceiverBle> receiver_;
};

}  // namespace

std::shared_ptr<BleLink> MakeBluetoothLeLink() {
    return std::make_shared<BluetoothLeLink>(libs::bluetooth::BleDeviceService::New());
}

}  // namespace receiver
}  // namespace app
