#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/common/sender/sender.h"
#include "vorn/subsystem/subsystem.h"

namespace libs {
namespace common {
namespace pen {
class PenConnection;
}
}  // namespace common
}  // namespace libs

namespace app {
namespace receiver {
class ReceiverSwitcher;
class LocalInterface;
}  // namespace receiver

namespace pen {

// Follows the pen's state replies: on each connection reply it points its sender at the pen's
// transport and asks for the version, sends the QX1's two function-key frames, and asks for the
// battery; it pushes the battery as "/battery". Every request answers a reply; nothing polls.
class Pen : public Vorn::Subsystem {
public:
    explicit Pen(const std::shared_ptr<receiver::ReceiverSwitcher>& switcher);

    // For registration with the switcher.
    std::weak_ptr<libs::common::receiver::ReceiverPen> GetReceiver() const { return receiver_; }

    // The receiver callback, on the transport's reading thread.
    void OnRecvData(const std::shared_ptr<libs::common::object::Object>& object);
    void PushBattery();

    int GetState() const { return state_; }
    int GetFrom() const { return from_; }
    int GetBattery() const { return battery_; }

protected:
    // Registers the "/battery" push for each newly connected client.
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    void OnConnection(const libs::common::pen::PenConnection& reply);
    void CreateSender(const libs::common::pen::PenConnection& reply);
    std::shared_ptr<libs::common::sender::Sender> CurrentSender();

    std::shared_ptr<libs::common::receiver::ReceiverPen> receiver_;
    std::weak_ptr<receiver::ReceiverSwitcher> switcher_;
    std::shared_ptr<receiver::LocalInterface> local_;

    std::mutex senderMutex_;  // both transports' readers may report
    std::shared_ptr<libs::common::sender::Sender> sender_;

    std::atomic<int> state_{0};
    std::atomic<int> from_{0};
    std::atomic<int> battery_{0};
};

}  // namespace pen
}  // namespace app
