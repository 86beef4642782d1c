#include "pen/qx1_button_receiver.h"

#include <system_error>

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

QX1ButtonReceiver::~QX1ButtonReceiver() {
    presses_.Stop();
}

void QX1ButtonReceiver::Uninitialize() {
    {
        std::lock_guard<std::mutex> lock(takeMutex_);
        ending_ = true;
    }
    presses_.Stop();
}

void QX1ButtonReceiver::Take(int pressKind) {
    const auto buttons = buttons_.lock();
    if (!buttons || ending_) {
        return;
    }
    // Taken before the lock: whose the desktop is may take logind a moment to say, which would
    // otherwise hold the stop too.
    auto press = buttons->TakePress(pressKind);
    // Held until the press is posted: a stop coming between the look at ending_ and the start of
    // the thread would otherwise find no thread to stop, and the press would start one after it.
    std::lock_guard<std::mutex> lock(takeMutex_);
    if (ending_) {
        return;
    }
    if (waiting_ >= kMostWaitingPresses) {
        PEN_LINK_LOG(2) << "a QX1 press is dropped: " << kMostWaitingPresses
                        << " presses wait for their turn already";
        return;
    }
    try {
        presses_.Start("QX1Presses");
    } catch (const std::system_error& error) {
        PEN_LINK_LOG(2) << "a QX1 press is dropped: no thread carries it out: " << error.what();
        return;
    }
    ++waiting_;
    presses_.Post([this, press = std::move(press)] {
        --waiting_;
        if (const auto service = buttons_.lock(); service && !ending_) {
            service->CarryOut(press);
        }
    });
}

void QX1ButtonReceiver::OnRecvData(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object) {
        return;
    }
    switch (object->GetType()) {
        case libs::common::object::kPenQX1FuncClick:
            PEN_LINK_LOG(0) << "QX1 Func ShortPress";
            Take(libs::button::ButtonService::kShortPress);
            break;
        case libs::common::object::kPenQX1FuncPress:
            PEN_LINK_LOG(0) << "QX1 Func LongPress";
            Take(libs::button::ButtonService::kLongPress);
            break;
        default:
            PEN_LINK_LOG(2) << "Unknown type <" << object->GetType() << ">";
            break;
    }
}

}  // namespace pen
}  // namespace app
