/*
 * Fits the HID dongle library to the link interface the service works with. The receiver holds the
 * installed dongle: ProbeAndInstall and Install set it, while InstalledKind and MakeSender ask the
 * receiver for it each time. Dongle kinds cross the interface as plain integers cast from the
 * library's enumeration.
 */
#include "libs/dongle/dongle_kind.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"
#include "libs/dongle/sender_dongle.h"
#include "receiver/service_links.h"

namespace app {
namespace receiver {

namespace {

class HidDongleLink : public DongleLink {
public:
    bool IsStopped() override { return receiver_->IsStopped(); }
    bool StartListen() override { return receiver_->StartListen(); }
    void StopListen() override { receiver_->StopListen(); }
    bool HasDongle() override { return receiver_->HasDongle(); }

    bool ProbeAndInstall() override {
        const auto kind = libs::dongle::ProbeDongle();
        // When the probe finds nothing, SetDongle is not called and the false result is the only
        // effect.
        if (kind) {
            receiver_->SetDongle(libs::dongle::CreateHidDongle(*kind));
        }
        return kind.has_value();
    }

    std::optional<int> KindOfPath(const std::string& path) override {
        const auto kind = libs::dongle::FindDongleKind(path);
        return kind ? std::optional<int>(static_cast<int>(*kind)) : std::nullopt;
    }

    // The cast back is not checked, so pass only a number that KindOfPath or InstalledKind gave.
    void Install(int kind) override {
        receiver_->SetDongle(
            libs::dongle::CreateHidDongle(static_cast<libs::dongle::DongleKind>(kind)));
    }

    std::optional<int> InstalledKind() override {
        // Locking the weak pointer keeps the dongle alive for the rest of the call, even if
        // another is installed meanwhile.
        auto dongle = receiver_->GetDongle().lock();
        if (!dongle) {
            return std::nullopt;
        }
        // The kind is not stored but derived from the dongle itself, so it cannot disagree with
        // what is installed.
        return static_cast<int>(dongle->IsInternal() ? libs::dongle::DongleKind::Internal
                                                     : libs::dongle::DongleKind::External);
    }

    std::shared_ptr<libs::common::sender::Sender> MakeSender() override {
        auto dongle = receiver_->GetDongle().lock();
        // Null without a dongle, so callers must check the result.
        return dongle ? std::make_shared<libs::dongle::SenderDongle>(dongle) : nullptr;
    }

    void AddReceiver(libs::common::receiver::Receiver::Type type,
                     const std::shared_ptr<libs::common::receiver::Receiver>& receiver) override {
        receiver_->AddReceiver(type, receiver);
    }

private:
    std::shared_ptr<libs::dongle::ReceiverDongle> receiver_ =
        std::make_shared<libs::dongle::ReceiverDongle>();
};

}  // namespace

std::shared_ptr<DongleLink> MakeHidDongleLink() {
    return std::make_shared<HidDongleLink>();
}

}  // namespace receiver
}  // namespace app
