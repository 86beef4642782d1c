/*
 * Reacts to what the pen receiver delivers: a connection change rebuilds the sender and the
 * version parameter, and a version report starts the firmware check. The connection must arrive
 * first, since it picks the parameter that the check fills in. Sender, parameter and check result
 * are shared through members guarded by mutex_, which is held only for the assignment or the copy.
 * A lost pen clears sender and parameter and ends an upgrade under way with the failure that fits
 * its state.
 */
#include "common/pen_link_log.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_version.h"
#include "receiver/receiver_switcher.h"
#include "upgrade/firmware/firmware_upgrade.h"

namespace app {
namespace upgrade {
namespace firmware {

using libs::common::pen::PenConnection;

void FirmwareUpgrade::OnReceivedPen(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object) {
        return;
    }
    switch (object->GetType()) {
        case libs::common::object::kPenConnection:
            // The casts here are unchecked, so they rely on GetType() naming the object's real
            // class.
            OnConnection(static_cast<const PenConnection&>(*object));
            break;
        case libs::common::object::kPenVersion: {
            const auto& version = static_cast<const libs::common::pen::PenVersion&>(*object);
            PEN_LINK_LOG(1) << "Version : " << version.version();
            CheckVersion(version);
            break;
        }
        default:
            PEN_LINK_LOG(1) << "Ignore pen obj.";
            break;
    }
}

void FirmwareUpgrade::OnConnection(const PenConnection& connection) {
    PEN_LINK_LOG(1) << " connection : " << connection.state() << " from : " << connection.from();
    // Both calls run for a lost pen too: they then store null, which drops the old sender and
    // makes a late version report stop in CheckVersion.
    CreateSender(connection);
    CreateVersionParameter(connection);
    if (connection.state() == PenConnection::kConnected) {
        return;
    }
    // The pen went away: whatever was under way cannot end well, and the user is told so.
    const int state = StopUpgrade();
    // The state that StopUpgrade returns picks the reported failure: a stop while downloading ends
    // as kDownloadFailed, one while writing as kWriteFailed. Any other state reports nothing.
    if (state == kDownloading) {
        EndUpgrade(kDownloading, kDownloadFailed);
    } else if (state == kWriting) {
        EndUpgrade(kWriting, kWriteFailed);
    }
}

void FirmwareUpgrade::CreateSender(const PenConnection& connection) {
    std::shared_ptr<libs::common::sender::Sender> sender;
    auto switcher = switcher_.lock();
    if (switcher && connection.state() == PenConnection::kConnected) {
        // The sender follows the transport and not the model: both BLE sources share one kind, and
        // any other source gets the dongle sender. It stays null when the switcher is already
        // gone.
        const bool onBle = connection.from() == PenConnection::kQX2Ble ||
                           connection.from() == PenConnection::kQX1Ble;
        sender = onBle ? switcher->MakeBleSender() : switcher->MakeDongleSender();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sender_ = sender;
}

void FirmwareUpgrade::CreateVersionParameter(const PenConnection& connection) {
    std::shared_ptr<FirmwareVersionParameter> parameter;
    if (connection.state() == PenConnection::kConnected) {
        const bool qx1 = connection.from() == PenConnection::kQX1Dongle ||
                         connection.from() == PenConnection::kQX1Ble;
        if (qx1) {
            parameter = std::make_shared<FirmwareVersionParameterQX1>(server_);
        } else {
            // Any source that is not one of the two QX1 values falls through to the QX2 parameter.
            parameter = std::make_shared<FirmwareVersionParameterQX2>(server_);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    parameter_ = parameter;
}

void FirmwareUpgrade::CheckVersion(const libs::common::pen::PenVersion& version) {
    std::shared_ptr<FirmwareVersionParameter> parameter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The local copy keeps the parameter alive through the blocking request, even if a
        // disconnect clears parameter_ meanwhile, and the mutex is free for connection changes
        // during that time.
        parameter = parameter_;
    }
    if (!parameter) {
        PEN_LINK_LOG(2) << "Version parameter is nullptr.";
        return;
    }
    parameter->version = version.version();
    parameter->mac = libs::upgrade::GetDeviceMac();
    auto result = FirmwareVersionChecker::Check(parameter);
    PEN_LINK_LOG(1) << "Version checker detail.\n"
                    << "Update : " << result->hasUpdate << "\n"
                    << "Target version : " << result->targetVersionCode << "\n"
                    << "Download url : " << result->downloadUrl << "\n"
                    << "md5 : " << result->fileMd5 << "\n"
                    << "Current version : " << result->version << "\n"
                    << "Source tag : " << parameter->GetResourceTag() << "\n"
                    << "Mac : " << parameter->mac << "\n";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the push, so the result is already in place when the push goes out. A
        // failed check replaces an earlier result as well.
        checkResult_ = result;
    }
    PushFirmwareVersion(*result);
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
