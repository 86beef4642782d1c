#pragma once

#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "vorn/subsystem/subsystem.h"

namespace libs {
namespace button {
class ButtonService;
}
}  // namespace libs

namespace app {
namespace pen {

// Turns the QX1 pen's function-key frames into the button service's presses: a click into
// ShortPress, a hold into LongPress. It does not keep the button service alive.
class QX1ButtonReceiver : public Vorn::Subsystem {
public:
    explicit QX1ButtonReceiver(const std::shared_ptr<libs::button::ButtonService>& buttons);

    // For registration with the switcher.
    std::weak_ptr<libs::common::receiver::ReceiverButton> GetReceiver() const { return receiver_; }

    // The receiver callback, on the transport's reading thread.
    void OnRecvData(const std::shared_ptr<libs::common::object::Object>& object);

protected:
    bool Initialize(Vorn::Configuration&) override { return true; }
    void Uninitialize() override {}

private:
    std::shared_ptr<libs::common::receiver::ReceiverButton> receiver_;
    std::weak_ptr<libs::button::ButtonService> buttons_;
};

}  // namespace pen
}  // namespace app
