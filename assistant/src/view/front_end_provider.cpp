/*
 * Creates the object behind the QML singleton and wires it to the service controller in both
 * directions. The provider looks the controller up by name among the application's subsystems,
 * connects all signals, and only then tells it to dispatch. Service events thus travel from
 * controller signal to bridge slot or signal, and user requests from bridge signal to controller
 * slot. Without a controller the bridge is still returned, just unconnected.
 */
#include "view/front_end_provider.h"

#include <memory>

#include "bridge/front_end.h"
#include "controller/wss_controller.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"

void ConnectFrontEnd(WSSController& controller, FrontEnd& frontEnd) {
    // A queued call copies its arguments into an event, so each parameter type must be known to
    // Qt's meta-type system; int, bool, QString and QStringList are from the start. A new signal
    // with a type of its own would need that type registered.
    const auto queued = Qt::QueuedConnection;
    WSSController* c = &controller;
    FrontEnd* f = &frontEnd;
    QObject::connect(c, &WSSController::sigBatteryChange, f, &FrontEnd::onBattery, queued);
    QObject::connect(c, &WSSController::sigConnecStatus, f, &FrontEnd::onConnectState, queued);
    QObject::connect(c, &WSSController::sigConnectFrom, f, &FrontEnd::onConnectFrom, queued);
    QObject::connect(c, &WSSController::sigShortPressOptions, f, &FrontEnd::onShortPressOptions,
                     queued);
    QObject::connect(c, &WSSController::sigLongPressOptions, f, &FrontEnd::onLongPressOptions,
                     queued);
    QObject::connect(c, &WSSController::sigShortPressIndex, f, &FrontEnd::onShortPressIndex,
                     queued);
    QObject::connect(c, &WSSController::sigLongPressIndex, f, &FrontEnd::onLongPressIndex, queued);
    QObject::connect(c, &WSSController::sigFunctionKeyEnable, f, &FrontEnd::onFunctionkeyState,
                     queued);
    QObject::connect(c, &WSSController::sigAirMouseState, f, &FrontEnd::onAirMouseState, queued);
    QObject::connect(c, &WSSController::sigFunctionkeySwitch, f, &FrontEnd::onFunctionkeySwitch,
                     queued);
    // Connected signal to signal: the bridge emits its own signal of the same name, with no slot
    // in between.
    QObject::connect(c, &WSSController::sigOtherRun, f, &FrontEnd::sigOtherRun, queued);
    QObject::connect(c, &WSSController::sigNoteconfig, f, &FrontEnd::onNoteConfig, queued);
    QObject::connect(c, &WSSController::sigConnectConfirm, f, &FrontEnd::sigConnectConfirm, queued);
    QObject::connect(c, &WSSController::sigPairTimeout, f, &FrontEnd::sigPairTimeout, queued);
    // Queued calls to one receiver run in the order they were posted, so a check result emitted
    // before its version report also reaches the bridge first.
    QObject::connect(c, &WSSController::sigUpgradeCheckFailed, f, &FrontEnd::onUpgradeCheckFailed,
                     queued);
    QObject::connect(c, &WSSController::sigVersionInfo, f, &FrontEnd::onVersionInfo, queued);
    QObject::connect(c, &WSSController::sigUpgradeStatus, f, &FrontEnd::onUpgradeStatus, queued);
    QObject::connect(c, &WSSController::sigToastMessage, f, &FrontEnd::sigToastMessage, queued);
    QObject::connect(c, &WSSController::sigVoiceMessage, f, &FrontEnd::onVoiceMessage, queued);
    QObject::connect(c, &WSSController::sigVoiceQuit, f, &FrontEnd::sigVoiceQuit, queued);
    QObject::connect(c, &WSSController::sigFirmwareCheckFailed, f, &FrontEnd::onFirmwareCheckFailed,
                     queued);
    QObject::connect(c, &WSSController::sigFirmwareVersionInfo, f, &FrontEnd::onFirmwareVersion,
                     queued);
    QObject::connect(c, &WSSController::sigFirmwareUpgradeState, f,
                     &FrontEnd::onFirmwareUpgradeState, queued);
    QObject::connect(c, &WSSController::sigShowOpenFunctionKeyNotice, f,
                     &FrontEnd::sigShowOpenFunctionKeyNotice, queued);

    // From here on the direction is reversed: the bridge emits and the controller receives. A
    // queued slot runs in the thread its receiver belongs to, so these run in the controller's
    // thread, once that thread's event loop gets to them.
    QObject::connect(f, &FrontEnd::sigNoteConfig, c, &WSSController::SetNoteConfig, queued);
    QObject::connect(f, &FrontEnd::sigSetFunctionKey, c, &WSSController::SetFunctionKey, queued);
    QObject::connect(f, &FrontEnd::sigSetConnectConfirm, c, &WSSController::ConnectConfirm, queued);
    QObject::connect(f, &FrontEnd::sigCheckUpgrade, c, &WSSController::CheckUpgrade, queued);
    QObject::connect(f, &FrontEnd::sigAppUpgrade, c, &WSSController::AppUpgrade, queued);
    QObject::connect(f, &FrontEnd::sigUpgradeFirmware, c, &WSSController::FirmwareUpgrade, queued);
    QObject::connect(f, &FrontEnd::sigFuncSwitch, c, &WSSController::FuncSwitch, queued);
    QObject::connect(f, &FrontEnd::sigFuncAppPath, c, &WSSController::FuncAppPath, queued);
    QObject::connect(f, &FrontEnd::sigFuncUpdate, c, &WSSController::FuncUpdate, queued);
}

QObject* front_end_instance_provider(QQmlEngine*, QJSEngine*) {
    VORN_HOOK_LOG("front_end_instance_provider", Vorn::LogInfo) << "enter qml instance provider";
    // The QML engine takes ownership of the object a singleton provider returns, so it is not
    // deleted here.
    auto* frontEnd = new FrontEnd();
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    // The shared pointer keeps the subsystem alive until the linking below is finished.
    const std::shared_ptr<Vorn::Subsystem> subsystem =
        application != nullptr ? application->FindSubsystem("WSSController") : nullptr;
    // The lookup gives the base type. The cast yields null both for a missing subsystem and for
    // one of another class, so both end in the failure branch.
    auto* controller = dynamic_cast<WSSController*>(subsystem.get());
    if (controller != nullptr) {
        ConnectFrontEnd(*controller, *frontEnd);
        // Must follow ConnectFrontEnd: a signal emitted before its connection exists is lost, and
        // the cached pushes would go out unheard. As the connections are queued, the replayed
        // values reach the bridge only when the event loop runs again, after this function has
        // returned it.
        controller->PrepareDispatch();
    } else {
        VORN_HOOK_LOG("front_end_instance_provider", Vorn::LogFailure)
            << "no WSSController: the screens are not linked to the service";
    }
    return frontEnd;
}
