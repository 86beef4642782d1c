/*
 * Keeps the pen's last reported state and answers its connection reports with queries. Reports
 * enter through OnRecvData; a connection report replaces the sender and then asks for version and
 * battery over it. Each battery report is stored and pushed to the local clients, and the stored
 * value is pushed again when a client connects. The state values are atomics, while the sender is
 * guarded by a mutex.
 */
#include "pen/pen.h"

#include <algorithm>
#include <string>

#include "common/pen_link_log.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_query.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "libs/common/pen/pen_version.h"
#include "receiver/local_interface.h"
#include "receiver/receiver_switcher.h"

namespace app {
namespace pen {

namespace {

using libs::common::pen::PenConnection;

constexpr int kFullBattery = 100;

bool IsQX1(int from) {
    return from == PenConnection::kQX1Dongle || from == PenConnection::kQX1Ble;
}

}  // namespace

Pen::Pen(const std::shared_ptr<receiver::ReceiverSwitcher>& switcher)
    : receiver_(std::make_shared<libs::common::receiver::ReceiverPen>()),
      switcher_(switcher),
      local_(switcher ? switcher->GetLocalInterface() : nullptr) {
    // The callback holds a bare this, so it must not run once the Pen is gone. The same goes for
    // the open callback in Initialize.
    receiver_->SetCallback([this](const std::shared_ptr<libs::common::object::Object>& object) {
        OnRecvData(object);
    });
}

bool Pen::Initialize(Vorn::Configuration& configuration) {
    if (local_) {
        // A new client gets the last known value at once instead of waiting for the next report;
        // before the first report that is 0.
        local_->AddOpenCallback([this] { PushBattery(); });
    }
    return true;
}

void Pen::OnRecvData(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object) {
        return;
    }
    // The type tag alone justifies the static casts below, so each case must name the class that
    // carries its tag.
    switch (object->GetType()) {
        case libs::common::object::kPenConnection:
            OnConnection(static_cast<const PenConnection&>(*object));
            break;
        case libs::common::object::kPenBattery: {
            const int reported =
                static_cast<const libs::common::pen::PenBattery&>(*object).percentage();
            if (reported > kFullBattery) {
                PEN_LINK_LOG(2) << "battery report out of range: " << reported;
            }
            // A report of 120 is logged and kept as 100, so clients never see more than a full
            // battery.
            battery_ = std::min(reported, kFullBattery);
            PushBattery();
            PEN_LINK_LOG(1) << " battery : " << battery_;
            break;
        }
        case libs::common::object::kPenVersion:
            PEN_LINK_LOG(1) << " version : "
                            << static_cast<const libs::common::pen::PenVersion&>(*object).version();
            break;
        default:
            PEN_LINK_LOG(2) << "Unknown type <" << object->GetType() << ">";
            break;
    }
}

void Pen::OnConnection(const PenConnection& reply) {
    state_ = reply.state();
    from_ = reply.from();
    PEN_LINK_LOG(1) << " connection : " << reply.state() << " from : " << reply.from();
    // Comes before the queries, which need the sender of the transport just reported. Any state
    // but connected leaves no sender, and nothing is asked.
    CreateSender(reply);
    // This copy keeps the sender alive through the sends, even if another thread replaces sender_
    // meanwhile.
    auto sender = CurrentSender();
    if (!sender) {
        return;
    }
    libs::common::pen::PenQueryVersion(sender).Query();
    if (IsQX1(reply.from())) {
        sender->Send(libs::common::pen::PenQX1FuncClick::Create());
        sender->Send(libs::common::pen::PenQX1FuncPress::Create());
    }
    libs::common::pen::PenQueryBattery(sender).Query();
}

void Pen::CreateSender(const PenConnection& reply) {
    // Stays null when the pen is not connected or the switcher is gone; storing that null below
    // drops the previous sender.
    std::shared_ptr<libs::common::sender::Sender> sender;
    auto switcher = switcher_.lock();
    if (switcher && reply.state() == PenConnection::kConnected) {
        // Any origin other than the two Bluetooth ones is served through the dongle.
        const bool onBle =
            reply.from() == PenConnection::kQX2Ble || reply.from() == PenConnection::kQX1Ble;
        sender = onBle ? switcher->MakeBleSender() : switcher->MakeDongleSender();
    }
    // The new sender is made before locking, so the mutex covers only the swap.
    std::lock_guard<std::mutex> lock(senderMutex_);
    sender_ = sender;
}

std::shared_ptr<libs::common::sender::Sender> Pen::CurrentSender() {
    std::lock_guard<std::mutex> lock(senderMutex_);
    return sender_;
}

void Pen::PushBattery() {
    if (local_) {
        // The data must be JSON text: a battery of 85 gives {"percentage":85}.
        local_->Push("/battery", "{\"percentage\":" + std::to_string(battery_.load()) + "}");
    }
}

}  // namespace pen
}  // namespace app
