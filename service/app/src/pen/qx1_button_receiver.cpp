#include "pen/qx1_button_receiver.h"

#include "button/button_service.h"
#include "common/pen_link_log.h"

namespace app {
namespace pen {

QX1ButtonReceiver::QX1ButtonReceiver(const std::shared_ptr<libs::button::ButtonService>& buttons)
    : receiver_(std::make_shared<libs::common::receiver::ReceiverButton>()), buttons_(buttons) {
    receiver_->SetCallback([this](const std::shared_ptr<libs::common::object::Object>& object) {
        OnRecvData(object);
    });
}

void QX1ButtonReceiver::OnRecvData(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object) {
        return;
    }
    switch (object->GetType()) {
        case libs::common::object::kPenQX1FuncClick:
            PEN_LINK_LOG(0) << "QX1 Func ShortPress";
            if (auto buttons = buttons_.lock()) {
                buttons->ShortPress();
            }
            break;
        case libs::common::object::kPenQX1FuncPress:
            PEN_LINK_LOG(0) << "QX1 Func LongPress";
            if (auto buttons = buttons_.lock()) {
                buttons->LongPress();
            }
            break;
        default:
            PEN_LINK_LOG(2) << "Unknown type <" << object->GetType() << ">";
            break;
    }
}

}  // namespace pen
}  // namespace app
