#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "vorn/subsystem/subsystem.h"
#include "vorn/thread/advanced_thread.h"

namespace libs {
namespace button {
class ButtonService;
}
}  // namespace libs

namespace app {
namespace pen {

// Turns the QX1 pen's function-key frames into the button service's presses: a click into a
// short press, a hold into a long one. A press is taken as its frame comes in (its function,
// program and desktop user; ButtonService::TakePress) and carried out on a thread of its own,
// "QX1Presses", in order: the transport's reading thread never waits for a desktop, so a
// display that stalls one press does not hold up the taking of the next, which runs for the
// user it was taken for or not at all. It does not keep the button service alive.
class QX1ButtonReceiver : public Vorn::Subsystem {
public:
    // Presses that may wait for their turn; more are dropped (logged).
    static constexpr int kMostWaitingPresses = 16;

    explicit QX1ButtonReceiver(const std::shared_ptr<libs::button::ButtonService>& buttons);
    // Carries out what was taken (nothing after Uninitialize), then ends the thread.
    ~QX1ButtonReceiver() override;

    // For registration with the switcher.
    std::weak_ptr<libs::common::receiver::ReceiverButton> GetReceiver() const { return receiver_; }

    // The receiver callback, on the transport's reading thread.
    void OnRecvData(const std::shared_ptr<libs::common::object::Object>& object);

protected:
    bool Initialize(Vorn::Configuration&) override { return true; }
    // The service stops: what waits is dropped, no press is taken any more, and the one carried
    // out (bounded like every desktop action) ends before this returns.
    void Uninitialize() override;

private:
    void Take(int pressKind);

    std::shared_ptr<libs::common::receiver::ReceiverButton> receiver_;
    std::weak_ptr<libs::button::ButtonService> buttons_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> ending_{false};
    std::mutex takeMutex_;          // a press's take against the stop
    Vorn::AdvancedThread presses_;  // last: it ends before what its tasks use
};

}  // namespace pen
}  // namespace app
